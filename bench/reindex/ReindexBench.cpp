// Reindex and the index keeper's catch-up at library scale.
//   bench_reindex [--files N]... [--dir DIR] [--bin DIR]
//     --files  library size (repeatable; default 100000)
//     --bin    where reindex and bekit-indexd are (default: this build's), to compare builds
//     --dir    where the throwaway homes go (default: $BEKIT_BENCH_DIR, else /var/tmp; it
//              needs user extended attributes, so not a tmpfs)
// Per size: FILES empty files in directories of 100, each with an Audio:Genre over 150
// genres, and an empty Audio:Genre index. Each step is a process of its own, measured by
// wall time and peak RSS (wait4's ru_maxrss, or the keeper's VmHWM):
//   baseline   a bare lstat walk of the tree (this program with --walk)
//   scratch    `reindex -r` of the tree into the empty index
//   unchanged  `reindex -r` again, nothing changed (median of three)
//   catch-up   `bekit-indexd` started on the unchanged tree: until its CPU time stops
//              growing (no tick for a second), less that second
//   at rest    the same keeper afterwards, watching the tree: its resident memory (VmRSS)
//              and its CPU over 5 seconds in which nothing changes
#include "BenchArgs.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fs_index.h>
#include <fs_info.h>

#include "BenchHome.h"
#include "GenreFiles.h"

namespace {

std::string sBin = BIN_DIR;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

long Walk(const std::string& dir)
{
	long count = 0;
	DIR* d = opendir(dir.c_str());
	if (!d)
		return 0;
	while (struct dirent* entry = readdir(d)) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		std::string path = dir + "/" + entry->d_name;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		count++;
		if (S_ISDIR(st.st_mode))
			count += Walk(path);
	}
	closedir(d);
	return count;
}

struct Measured {
	double ms = 0;
	double mib = 0;
};

Measured Run(const std::vector<std::string>& argv)
{
	auto start = Clock::now();
	pid_t child = fork();
	if (child == 0) {
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		execv(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	struct rusage usage = {};
	wait4(child, &status, 0, &usage);
	Measured m{Ms(Clock::now() - start), double(usage.ru_maxrss) / 1024.0};
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		fprintf(stderr, "bench_reindex: %s ended with status %d\n", argv[0].c_str(), status);
	return m;
}

long long Ticks(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')');
	if (close == std::string::npos)
		return -1;
	// Fields after the command: state is 3rd; utime and stime are the 14th and 15th.
	std::vector<std::string> fields;
	size_t at = close + 2;
	while (at < text.size()) {
		size_t space = text.find(' ', at);
		fields.push_back(text.substr(at, space - at));
		if (space == std::string::npos)
			break;
		at = space + 1;
	}
	return fields.size() > 12 ? atoll(fields[11].c_str()) + atoll(fields[12].c_str()) : -1;
}

// A /proc/PID/status figure in kB ("VmHWM:", "VmRSS:"), in MiB.
double StatusMib(pid_t pid, const char* field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
		if (line.rfind(field, 0) == 0)
			return atof(line.c_str() + strlen(field)) / 1024.0;
	return 0;
}

struct AtRest {
	double mib = 0;
	double cpuPercent = 0;
};

Measured CatchUp(AtRest* rest)
{
	unsetenv("BEKIT_INDEXD");
	auto start = Clock::now();
	pid_t keeper = fork();
	if (keeper == 0) {
		execl((sBin + "/bekit-indexd").c_str(), "bekit-indexd", nullptr);
		_exit(127);
	}
	long long last = Ticks(keeper);
	auto lastChange = start;
	while (Clock::now() - lastChange < std::chrono::seconds(1)) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		long long now = Ticks(keeper);
		if (now < 0)
			break;  // ended
		if (now != last) {
			last = now;
			lastChange = Clock::now();
		}
	}
	Measured m{Ms(lastChange - start), StatusMib(keeper, "VmHWM:")};
	long long before = Ticks(keeper);
	std::this_thread::sleep_for(std::chrono::seconds(5));
	rest->cpuPercent = double(Ticks(keeper) - before) * 100.0 / double(sysconf(_SC_CLK_TCK)) / 5.0;
	rest->mib = StatusMib(keeper, "VmRSS:");
	kill(keeper, SIGTERM);
	waitpid(keeper, nullptr, 0);
	setenv("BEKIT_INDEXD", "off", 1);
	return m;
}

bool Measure(const std::string& base, int files)
{
	setenv("BEKIT_INDEXD", "off", 1);
	BenchHome home(base);
	std::string root = home.Volume();
	std::string error;
	for (int i = 0; i < files; i++) {
		std::string dir = root + "/artist-" + std::to_string(i / 100);
		if (i % 100 == 0)
			mkdir(dir.c_str(), 0755);
		if (!GenreFiles::Create(dir + "/track-" + std::to_string(i) + ".mp3",
				"Genre " + std::to_string(i % 150), &error)) {
			fprintf(stderr, "bench_reindex: %s\n", error.c_str());
			return false;
		}
	}
	if (fs_create_index(dev_for_path(root.c_str()), "Audio:Genre", B_STRING_TYPE, 0) != 0) {
		fprintf(stderr, "bench_reindex: cannot make the index\n");
		return false;
	}
	// Stamps are trusted only clearly after the files' change times (FileStamp.h).
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
	self[length > 0 ? length : 0] = '\0';
	Measured walk = Run({self, "--walk", root});
	Measured scratch = Run({sBin + "/reindex", "-r", root});
	std::vector<Measured> again;
	for (int i = 0; i < 3; i++)
		again.push_back(Run({sBin + "/reindex", "-r", root}));
	std::sort(again.begin(), again.end(), [](auto& a, auto& b) { return a.ms < b.ms; });
	Measured unchanged = again[1];
	AtRest rest;
	Measured catchUp = CatchUp(&rest);
	printf("| %d | lstat walk (baseline) | %.0f | %.1f | 1.00 |\n", files, walk.ms, walk.mib);
	printf("| %d | reindex -r, from scratch | %.0f | %.1f | %.2f |\n", files, scratch.ms,
		scratch.mib, scratch.ms / walk.ms);
	printf("| %d | reindex -r, unchanged | %.0f | %.1f | %.2f |\n", files, unchanged.ms,
		unchanged.mib, unchanged.ms / walk.ms);
	printf("| %d | keeper catch-up, unchanged | %.0f | %.1f | %.2f |\n", files, catchUp.ms,
		catchUp.mib, catchUp.ms / walk.ms);
	printf("| %d | keeper at rest, watching %d folders | CPU %.1f %% | resident %.1f | |\n", files,
		files / 100 + 1, rest.cpuPercent, rest.mib);
	fflush(stdout);
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--walk") == 0) {
		printf("%ld\n", Walk(argv[2]));
		return 0;
	}
	std::vector<int> sizes;
	std::string base = BenchArgs::DefaultDir();
	const char usage[] = "usage: bench_reindex [--files N]... [--dir DIR] [--bin DIR]\n";
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(usage, stdout);
			return 0;
		} else if (strcmp(argv[i], "--files") == 0 && i + 1 < argc)
			sizes.push_back(atoi(argv[++i]));
		else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
			base = argv[++i];
		else if (strcmp(argv[i], "--bin") == 0 && i + 1 < argc)
			sBin = argv[++i];
		else {
			fputs(usage, stderr);
			return 2;
		}
	}
	if (sizes.empty())
		sizes.push_back(100000);
	printf("| files | step | ms | peak MiB | vs. the walk |\n|---|---|---|---|---|\n");
	for (int files : sizes)
		if (!Measure(base, files))
			return 1;
	return 0;
}

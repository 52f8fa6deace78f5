// bench_indexd [FILES] [--dir DIR]: how long other programs' changes take to reach the
// index and a live query through the keeper, and what the keeper costs.
//
// In a throwaway home with one indexed volume (the keeper started on demand, as any kit
// program starts it), this process plays "another program": it changes files with bare
// system calls, never through bekit. A live query in this process timestamps each update
// as it arrives; an inotify watch on the index's -wal file timestamps the index's first
// write after a change.
//   single     each kind of change (rename, copy with attributes, setxattr, unlink) 40
//              times, one at a time: latency to the index and to the live update
//   burst      FILES (default 10,000) tagged files renamed in one go: latency of each
//              file's live update from its rename, and until the last one
//   baseline   bekit::Reindex of the same paths called directly (what the keeper does
//              per change, without watching): one file, and one pass over the burst's
//              directory
//   catch-up   what a keeper does on start: bekit::Reindex of the whole unchanged tree,
//              against a bare lstat walk of it
// It also reads the keeper's CPU time and memory (/proc) idle for 2 s and over the burst.
#include "BenchArgs.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <NodeMonitor.h>
#include <Query.h>
#include <Volume.h>
#include <fs_index.h>

#include "AttrIndex.h"
#include "BenchHome.h"
#include "KeeperLauncher.h"
#include "LiveQuery.h"
#include "PathMapping.h"
#include "Reindex.h"
#include "VolumeTable.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
	return values[at];
}

// Live updates by path, with their arrival times.
class Arrivals : public bekit::QueryUpdateSink {
public:
	bool Ready() override { return true; }
	bool Send(const bekit::QueryUpdate& update) override
	{
		std::lock_guard<std::mutex> guard(fLock);
		fSeen[update.path + (update.opcode == B_ENTRY_CREATED ? "+" : "-")] = Clock::now();
		fCount++;
		return true;
	}
	bool Wait(const std::string& key, Clock::time_point* when, int seconds = 30)
	{
		auto deadline = Clock::now() + std::chrono::seconds(seconds);
		while (Clock::now() < deadline) {
			{
				std::lock_guard<std::mutex> guard(fLock);
				auto found = fSeen.find(key);
				if (found != fSeen.end()) {
					*when = found->second;
					return true;
				}
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return false;
	}
	Clock::time_point At(const std::string& key)
	{
		std::lock_guard<std::mutex> guard(fLock);
		auto found = fSeen.find(key);
		return found == fSeen.end() ? Clock::time_point() : found->second;
	}

private:
	std::mutex fLock;
	std::map<std::string, Clock::time_point> fSeen;
	size_t fCount = 0;
};

// The keeper's CPU ticks (user + system) and memory (kB) from /proc.
struct Usage {
	long ticks = 0;
	long rssKb = 0;
	long peakKb = 0;
};

Usage Read(pid_t pid)
{
	Usage usage;
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')');
	if (close != std::string::npos) {
		std::vector<std::string> fields;
		std::string field;
		for (char c : text.substr(close + 2)) {
			if (c == ' ') {
				fields.push_back(field);
				field.clear();
			} else
				field += c;
		}
		if (fields.size() > 12)
			usage.ticks = std::stol(fields[11]) + std::stol(fields[12]);
	}
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			usage.rssKb = std::stol(line.substr(6));
		if (line.rfind("VmHWM:", 0) == 0)
			usage.peakKb = std::stol(line.substr(6));
	}
	return usage;
}

void Tag(const std::string& path, const char* genre)
{
	if (setxattr(path.c_str(), "user.Audio:Genre", genre, strlen(genre), 0) != 0)
		perror(path.c_str());
}

void Touch(const std::string& path)
{
	int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
	if (fd >= 0)
		close(fd);
}

// The first write to the index's -wal file after now.
class IndexWrites {
public:
	explicit IndexWrites(const std::string& database)
	{
		fFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
		inotify_add_watch(fFd, (database + "-wal").c_str(), IN_MODIFY);
	}
	~IndexWrites() { close(fFd); }
	void Drain()
	{
		char buffer[4096];
		while (read(fFd, buffer, sizeof buffer) > 0) {
		}
	}
	bool Next(Clock::time_point* when)
	{
		struct pollfd fd = {fFd, POLLIN, 0};
		if (poll(&fd, 1, 30000) <= 0)
			return false;
		*when = Clock::now();
		return true;
	}

private:
	int fFd;
};

}  // namespace

int main(int argc, char** argv)
{
	int files = 10000;
	std::string base = BenchArgs::DefaultDir();
	const char usage[] = "usage: bench_indexd [FILES] [--dir DIR]\n";
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(usage, stdout);
			return 0;
		} else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
			base = argv[++i];
		} else if (atoi(argv[i]) > 0) {
			files = atoi(argv[i]);
		} else {
			fputs(usage, stderr);
			return 2;
		}
	}
	unsetenv("BEKIT_INDEXD");
	BenchHome home(base);
	std::string volumeRoot = home.Volume();
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* info = table->ForPath(volumeRoot);
	if (!info || fs_create_index(info->device, "Audio:Genre", B_STRING_TYPE, 0) != 0) {
		fprintf(stderr, "bench_indexd: cannot make the index\n");
		return 1;
	}
	bekit::VolumeInfo volume = *info;
	std::shared_ptr<bekit::AttrIndex> index;
	bekit::AttrIndex::Open(volume, false, &index);  // starts the keeper
	std::string lock = bekit::KeeperLauncher::LockPath(bekit::DataDirectory() + "/bekit");
	pid_t keeper = 0;
	for (int i = 0; i < 5000 && keeper <= 0; i++) {
		keeper = bekit::KeeperLauncher::Holder(lock);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (keeper <= 0) {
		fprintf(stderr, "bench_indexd: the keeper did not start (is bekit-indexd built?)\n");
		return 1;
	}

	auto arrivals = std::make_shared<Arrivals>();
	BVolume bvolume(volume.device);
	BQuery query;
	query.SetVolume(&bvolume);
	query.SetPredicate("Audio:Genre == Rock");
	bekit::LiveQueryAccess::SetUpdateSink(query, arrivals);
	if (query.Fetch() != B_OK) {
		fprintf(stderr, "bench_indexd: the live query failed\n");
		return 1;
	}
	IndexWrites writes(volume.database);
	long hz = sysconf(_SC_CLK_TCK);

	// Idle.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	Usage idle0 = Read(keeper);
	std::this_thread::sleep_for(std::chrono::seconds(2));
	Usage idle1 = Read(keeper);
	double idleCpu = 100.0 * double(idle1.ticks - idle0.ticks) / double(hz) / 2.0;

	// Single changes, one at a time.
	std::filesystem::create_directories(volumeRoot + "/single/a");
	std::filesystem::create_directories(volumeRoot + "/single/b");
	std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> single;
	const int kRounds = 40;
	for (int round = 0; round < kRounds; round++) {
		std::string n = std::to_string(round);
		std::string a = volumeRoot + "/single/a/f" + n, b = volumeRoot + "/single/b/f" + n;
		std::string c = volumeRoot + "/single/a/copy" + n;
		Touch(a);
		struct Change {
			const char* kind;
			std::function<void()> make;
			std::string key;
		};
		std::vector<Change> changes = {
			{"setfattr", [&]() { Tag(a, "Rock"); }, a + "+"},
			{"mv", [&]() { rename(a.c_str(), b.c_str()); }, b + "+"},
			{"cp -a",
				[&]() {
					std::filesystem::copy_file(b, c);
					Tag(c, "Rock");
				},
				c + "+"},
			{"rm", [&]() { unlink(b.c_str()); }, b + "-"},
		};
		for (Change& change : changes) {
			writes.Drain();
			auto started = Clock::now();
			change.make();
			Clock::time_point indexed, live;
			bool wrote = writes.Next(&indexed);
			if (!arrivals->Wait(change.key, &live)) {
				fprintf(stderr, "bench_indexd: no update for %s\n", change.key.c_str());
				return 1;
			}
			// Quiet again before the next change.
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
			single[change.kind].first.push_back(wrote ? Ms(indexed - started) : 0);
			single[change.kind].second.push_back(Ms(live - started));
		}
	}
	auto baseStart = Clock::now();
	bekit::Reindex((volumeRoot + "/single/a/copy0").c_str(), false);
	double singleBaseline = Ms(Clock::now() - baseStart);

	// The burst.
	std::string burst = volumeRoot + "/burst";
	std::filesystem::create_directories(burst);
	for (int i = 0; i < files; i++) {
		std::string path = burst + "/f" + std::to_string(i);
		Touch(path);
		Tag(path, "Rock");
	}
	Clock::time_point last;
	if (!arrivals->Wait(burst + "/f" + std::to_string(files - 1) + "+", &last, 120)) {
		fprintf(stderr, "bench_indexd: the burst's files were not indexed\n");
		return 1;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	Usage before = Read(keeper);
	std::vector<Clock::time_point> renamedAt(static_cast<size_t>(files));
	auto burstStart = Clock::now();
	for (int i = 0; i < files; i++) {
		std::string n = std::to_string(i);
		renamedAt[size_t(i)] = Clock::now();
		rename((burst + "/f" + n).c_str(), (burst + "/g" + n).c_str());
	}
	auto changesDone = Clock::now();
	if (!arrivals->Wait(burst + "/g" + std::to_string(files - 1) + "+", &last, 300)) {
		fprintf(stderr, "bench_indexd: the burst did not reach the live query\n");
		return 1;
	}
	std::vector<double> burstLatency;
	Clock::time_point end = burstStart;
	for (int i = 0; i < files; i++) {
		Clock::time_point at;
		if (!arrivals->Wait(burst + "/g" + std::to_string(i) + "+", &at, 60))
			continue;
		end = std::max(end, at);
		burstLatency.push_back(Ms(at - renamedAt[size_t(i)]));
	}
	Usage after = Read(keeper);
	double burstSeconds = std::chrono::duration<double>(end - burstStart).count();
	double burstCpu = 100.0 * double(after.ticks - before.ticks) / double(hz) / burstSeconds;
	auto passStart = Clock::now();
	bekit::Reindex(burst.c_str(), false);
	double burstBaseline = Ms(Clock::now() - passStart);

	// The catch-up a keeper does on start (a reindex of the whole tree, nothing changed)
	// against a bare lstat walk of the same tree.
	auto walkStart = Clock::now();
	size_t walked = 0;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(volumeRoot)) {
		struct stat st;
		walked += lstat(entry.path().c_str(), &st) == 0;
	}
	double walkMs = Ms(Clock::now() - walkStart);
	auto catchUpStart = Clock::now();
	bekit::Reindex(volumeRoot.c_str(), true);
	double catchUpMs = Ms(Clock::now() - catchUpStart);

	printf("bench_indexd: %d files in the burst, single changes %d of each kind\n\n", files,
		kRounds);
	printf("| change | to the index: median / p99 | to the live update: median / p99 |\n");
	printf("|---|---|---|\n");
	for (auto& [kind, values] : single)
		printf("| %s (single) | %.1f / %.1f ms | %.1f / %.1f ms |\n", kind.c_str(),
			Percentile(values.first, 0.5), Percentile(values.first, 0.99),
			Percentile(values.second, 0.5), Percentile(values.second, 0.99));
	printf("| mv, burst of %d (per file) | | %.0f / %.0f ms |\n", files,
		Percentile(burstLatency, 0.5), Percentile(burstLatency, 0.99));
	printf("\nburst: renames took %.0f ms; the last update came %.0f ms after the first rename\n",
		Ms(changesDone - burstStart), burstSeconds * 1000);
	printf("baseline: bekit::Reindex of one file %.2f ms (single setfattr to live update: %.0fx);"
		   " one pass over the burst's directory %.0f ms (burst end to end: %.1fx)\n",
		singleBaseline, Percentile(single["setfattr"].second, 0.5) / singleBaseline, burstBaseline,
		burstSeconds * 1000 / burstBaseline);
	printf("catch-up of the unchanged tree (%zu entries): %.0f ms, a bare lstat walk %.0f ms"
		   " (%.1fx)\n",
		walked, catchUpMs, walkMs, catchUpMs / walkMs);
	printf("keeper: idle %.1f %% CPU over 2 s, RSS %ld kB; burst %.0f %% CPU, RSS %ld kB"
		   " (peak %ld kB)\n",
		idleCpu, idle1.rssKb, burstCpu, after.rssKb, after.peakKb);
	kill(keeper, SIGTERM);
	return 0;
}

// Files per second of a tagwright run over a library of small MP3 files, against TagLib
// reading the same files (tags and stream properties) without writing anything; and the
// unchanged re-run against a bare lstat walk of the same tree (after a sync, taking turns,
// the fastest of five each).
//
//   bench_tagwright [FILES] [REPETITIONS] [--floor] [--per-folder N] [--dir DIR]
//                   [--program BIN]...
//     (default 10000 files, 5 repetitions, 10 files per folder as albums are laid out;
//      --per-folder 100 is the older flat layout; the trees go in $BEKIT_BENCH_DIR, else
//      /var/tmp)
//
// --program BIN (given once or more, e.g. this build's tagwright and another build's)
// measures instead each program as a user runs it, a whole process: per repetition every
// program tags a tree of its own (its first run against TagLib reading that tree just
// before), then its unchanged re-run takes turns with `find TREE -printf '%s\n'` on the
// same tree, five turns, the programs interleaved.
//
// When mpd and mpc are installed, a music daemon with a tag database is measured on the
// first tree as a peer: its update from scratch and its unchanged update (a throwaway
// configuration, the null audio output, a port and directories of its own).
//
// --floor adds, on trees of their own, what the kernel alone costs: TagLib reading plus the
// same 9 values and 4 type records set with bare fsetxattr (no bekit, no index), on one
// thread and on four.
// Each repetition tags a tree of its own, on a volume of its own, so every first run starts
// from files without attributes and a volume without indexes. Prints the median of each
// mode, and the median over the repetitions of each run's time per file as a multiple of
// the same repetition's baseline.
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <arpa/inet.h>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include "TagReader.h"
#include "Tagwright.h"
#include "TrackAttributes.h"

namespace {

namespace fs = std::filesystem;

std::string SyncSafe(uint32_t value)
{
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<char>((value >> (21 - 7 * i)) & 0x7F);
	return out;
}

std::string TextFrame(const char* id, const std::string& text)
{
	std::string data = "\x03" + text;
	return std::string(id) + SyncSafe(static_cast<uint32_t>(data.size())) + std::string(2, '\0')
		+ data;
}

// An ID3v2.4 tag as taggers write it, then three silent MPEG-1 layer III frames. Every
// tree gets titles of its own: ext4 shares identical attribute blocks between files, so
// trees that were copies of each other would give each file's last write the extra work of
// swapping its block for the copy's (and, mounted with discard, freeing it at once), which
// no real library does.
std::string Mp3(int tree, int index)
{
	static const char* const kGenres[] = {"Rock", "rock", "Blues", "Jazz", "Drum & Bass",
		"Rock'n'Roll", "M\xC3\xBAsica", "Chiptune", "Ambient", "Pop", "17", "(8)"};
	std::string frames =
		TextFrame("TIT2", "Track " + std::to_string(index) + "." + std::to_string(tree))
		+ TextFrame("TPE1", "Artist " + std::to_string(index % 97))
		+ TextFrame("TALB", "Album " + std::to_string(index % 331))
		+ TextFrame("TRCK", std::to_string(index % 20 + 1))
		+ TextFrame("TDRC", std::to_string(1960 + index % 60))
		+ TextFrame("TCON", kGenres[index % 12]) + std::string(256, '\0');
	std::string tag =
		std::string("ID3\x04\0\0", 6) + SyncSafe(static_cast<uint32_t>(frames.size())) + frames;
	std::string frame(417, '\0');
	frame[0] = '\xFF';
	frame[1] = '\xFB';
	frame[2] = '\x90';
	return tag + frame + frame + frame;
}

std::vector<std::string> MakeTree(const std::string& root, int tree, int files, int perFolder)
{
	std::vector<std::string> paths;
	for (int i = 0; i < files; i++) {
		std::string dir = root + "/album-" + std::to_string(i / perFolder);
		if (i % perFolder == 0)
			fs::create_directories(dir);
		std::string path = dir + "/" + std::to_string(i) + ".mp3";
		std::ofstream(path, std::ios::binary) << Mp3(tree, i);
		paths.push_back(path);
	}
	return paths;
}

double Seconds(const std::chrono::steady_clock::time_point& since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Tag(const std::string& root, int files, int* failed)
{
	Tagwright::Options options;
	options.recursive = true;
	options.quiet = true;
	options.paths = {root};
	Tagwright run(options, stdout, stderr);
	auto start = std::chrono::steady_clock::now();
	run.Run();
	double elapsed = Seconds(start);
	*failed += run.Result().failed;
	return files / elapsed;
}

// Reads each file as tagwright does and sets its attributes with nothing but fsetxattr,
// the files split between `threads` threads. Answers files per second.
double BareWrites(const std::vector<std::string>& paths, unsigned threads)
{
	auto work = [&paths, threads](size_t first) {
		for (size_t i = first; i < paths.size(); i += threads) {
			TrackInfo info;
			std::string error;
			std::vector<std::string> warnings;
			if (TagReader::Read(paths[i], info, error) != TagReader::kAudio)
				continue;
			int fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
			if (fd < 0)
				continue;
			for (const AttributeValue& value : TrackAttributes::From(info, warnings)) {
				std::string key = "user." + value.name;
				fsetxattr(fd, key.c_str(), value.bytes.data(), value.bytes.size(), 0);
				if (value.type == B_STRING_TYPE)
					continue;
				unsigned char type[4] = {uint8(value.type >> 24), uint8(value.type >> 16),
					uint8(value.type >> 8), uint8(value.type)};
				key = "user.bekit.type." + value.name;
				fsetxattr(fd, key.c_str(), type, sizeof type, 0);
			}
			close(fd);
		}
	};
	auto start = std::chrono::steady_clock::now();
	std::vector<std::thread> pool;
	for (unsigned t = 0; t < threads; t++)
		pool.emplace_back(work, t);
	for (std::thread& thread : pool)
		thread.join();
	return paths.size() / Seconds(start);
}

// opendir/readdir/lstat over the tree, names sorted per directory as tagwright's walk has
// them: what an unchanged re-run cannot do without.
double LstatWalk(const std::string& root, size_t* files)
{
	auto start = std::chrono::steady_clock::now();
	std::vector<std::string> directories{root};
	*files = 0;
	while (!directories.empty()) {
		std::string dir = directories.back();
		directories.pop_back();
		DIR* stream = opendir(dir.c_str());
		if (!stream)
			continue;
		std::vector<std::string> names;
		while (dirent* entry = readdir(stream)) {
			if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
				names.emplace_back(entry->d_name);
		}
		closedir(stream);
		std::sort(names.begin(), names.end());
		for (const std::string& name : names) {
			std::string path = dir + "/" + name;
			struct stat st;
			if (lstat(path.c_str(), &st) != 0)
				continue;
			if (S_ISDIR(st.st_mode))
				directories.push_back(path);
			else if (S_ISREG(st.st_mode))
				++*files;
		}
	}
	return Seconds(start);
}

// Runs argv with its output thrown away; answers the exit status (-1 when it did not run).
int Quietly(const std::vector<std::string>& argv)
{
	pid_t child = fork();
	if (child == 0) {
		int null = open("/dev/null", O_RDWR);
		dup2(null, 1);
		dup2(null, 2);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	if (child < 0 || waitpid(child, &status, 0) != child)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const char* program)
{
	std::string path = getenv("PATH") ? getenv("PATH") : "";
	for (size_t start = 0; start <= path.size();) {
		size_t end = path.find(':', start);
		std::string dir =
			path.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
			return true;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return false;
}

// The peer: mpd over root, its database built from scratch (from its start until its
// first scan has written the database), then updated unchanged (through `mpc --wait
// update`, one process start included). Answers false when it could not be had.
bool MpdPeer(const std::string& base, const std::string& root, double* scratch, double* unchanged)
{
	if (!OnPath("mpd") || !OnPath("mpc"))
		return false;
	std::string dir = base + "/mpd";
	fs::create_directories(dir + "/playlists");
	// A port of its own: one the kernel just handed out and took back.
	int probe = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof address;
	if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		|| getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
		if (probe >= 0)
			close(probe);
		return false;
	}
	std::string port = std::to_string(ntohs(address.sin_port));
	close(probe);
	std::ofstream(dir + "/mpd.conf") << "music_directory \"" << root << "\"\n"
									 << "playlist_directory \"" << dir << "/playlists\"\n"
									 << "db_file \"" << dir << "/database\"\n"
									 << "log_file \"" << dir << "/log\"\n"
									 << "pid_file \"" << dir << "/pid\"\n"
									 << "bind_to_address \"127.0.0.1\"\nport \"" << port << "\"\n"
									 << "auto_update \"no\"\nzeroconf_enabled \"no\"\n"
									 << "audio_output {\n type \"null\"\n name \"bench\"\n}\n";
	// Started without a database, mpd scans the whole library by itself and writes the
	// database when the scan ends: that is its run from scratch. An `mpc update` sent
	// meanwhile would only queue a second scan, which `--wait` would wait for as well.
	const std::string database = dir + "/database";
	auto started = std::chrono::steady_clock::now();
	pid_t daemon = fork();
	if (daemon == 0) {
		int null = open("/dev/null", O_RDWR);
		dup2(null, 1);
		dup2(null, 2);
		std::string conf = dir + "/mpd.conf";
		execlp("mpd", "mpd", "--no-daemon", conf.c_str(), static_cast<char*>(nullptr));
		_exit(127);
	}
	if (daemon < 0)
		return false;
	bool ok = false;
	for (int tries = 0; tries < 500 && !ok; tries++) {
		ok = Quietly({"mpc", "-q", "-p", port, "status"}) == 0;
		if (!ok)
			usleep(20000);
	}
	if (ok) {
		while (access(database.c_str(), F_OK) != 0 && waitpid(daemon, nullptr, WNOHANG) == 0
			&& Seconds(started) < 3600)
			usleep(5000);
		ok = access(database.c_str(), F_OK) == 0;
		*scratch = Seconds(started);
		sleep(1);  // the scan's own end (its events to clients) kept out of the next update
		auto start = std::chrono::steady_clock::now();
		ok = ok && Quietly({"mpc", "-q", "-p", port, "--wait", "update"}) == 0;
		*unchanged = Seconds(start);
	}
	kill(daemon, SIGTERM);
	waitpid(daemon, nullptr, 0);
	return ok;
}

// The TagLib baseline of one tree, in seconds.
double TagLibRead(const std::vector<std::string>& paths)
{
	auto start = std::chrono::steady_clock::now();
	size_t genres = 0;
	for (const std::string& path : paths) {
		TagLib::FileRef file(path.c_str(), true);
		if (!file.isNull() && file.tag() && !file.tag()->genre().isEmpty()
			&& file.audioProperties())
			genres++;
	}
	if (genres != paths.size())
		fprintf(stderr, "baseline read %zu genres of %zu files\n", genres, paths.size());
	return Seconds(start);
}

// Seconds argv took, output thrown away; negative when it failed.
double TimedRun(const std::vector<std::string>& argv)
{
	auto start = std::chrono::steady_clock::now();
	int status = Quietly(argv);
	double elapsed = Seconds(start);
	return status == 0 ? elapsed : -elapsed;
}

void PrintSpread(const char* what, const std::string& program, std::vector<double> ratios,
	const std::vector<double>& seconds)
{
	std::sort(ratios.begin(), ratios.end());
	printf("%-44s %9.1f ms  %.2fx (%.2fx to %.2fx)  %s\n", what, 1000 * Median(seconds),
		Median(ratios), ratios.front(), ratios.back(), program.c_str());
}

// Every program as a whole process, interleaved: see the top of this file.
int ComparePrograms(const std::vector<std::string>& programs, const std::string& base,
	const std::string& home, int files, int repetitions, int perFolder)
{
	size_t count = programs.size();
	fprintf(stderr, "generating %d x %zu trees of %d MP3 files in %s\n", repetitions, count, files,
		base.c_str());
	std::vector<std::vector<std::string>> roots(repetitions);
	std::ofstream volumes(home + "/.config/bekit/volumes");
	std::vector<std::vector<std::vector<std::string>>> paths(repetitions);
	for (int r = 0; r < repetitions; r++) {
		for (size_t p = 0; p < count; p++) {
			roots[r].push_back(base + "/library-" + std::to_string(r) + "-" + std::to_string(p));
			paths[r].push_back(MakeTree(roots[r].back(), int(r * count + p), files, perFolder));
			volumes << roots[r].back() << "\n";
		}
	}
	volumes.close();
	sync();

	std::vector<std::vector<double>> firstRatio(count), first(count), againRatio(count),
		again(count), baseline(count), walk(count);
	int failed = 0;
	for (int r = 0; r < repetitions; r++) {
		sync();
		for (size_t k = 0; k < count; k++) {
			size_t p = (r + k) % count;  // who goes first changes from repetition to repetition
			double read = TagLibRead(paths[r][p]);
			double run = TimedRun({programs[p], "-q", "-r", roots[r][p]});
			failed += run < 0;
			baseline[p].push_back(read);
			first[p].push_back(std::abs(run));
			firstRatio[p].push_back(std::abs(run) / read);
			fprintf(stderr, "repetition %d, %s: TagLib %.3f s, first run %.3f s (%.2fx)\n", r + 1,
				programs[p].c_str(), read, std::abs(run), std::abs(run) / read);
		}
		sync();
		for (int turn = 0; turn < 5; turn++) {
			for (size_t k = 0; k < count; k++) {
				size_t p = (r + turn + k) % count;
				double find = TimedRun({"find", roots[r][p], "-printf", "%s\n"});
				double run = TimedRun({programs[p], "-q", "-r", roots[r][p]});
				failed += run < 0 || find < 0;
				walk[p].push_back(std::abs(find));
				again[p].push_back(std::abs(run));
				againRatio[p].push_back(std::abs(run) / std::abs(find));
			}
		}
	}
	printf("files: %d in folders of %d, repetitions: %d, failed runs: %d\n", files, perFolder,
		repetitions, failed);
	printf("%-44s %12s  %s\n", "whole processes (median; range)", "median", "vs. baseline");
	for (size_t p = 0; p < count; p++) {
		PrintSpread("TagLib reading the tree (baseline)", programs[p], {1.0}, baseline[p]);
		PrintSpread("first run vs. TagLib", programs[p], firstRatio[p], first[p]);
		PrintSpread("find -printf '%s\\n' (baseline)", programs[p], {1.0}, walk[p]);
		PrintSpread("unchanged re-run vs. find", programs[p], againRatio[p], again[p]);
	}
	std::error_code ignored;
	fs::remove_all(base, ignored);
	return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
	bool floor = false;
	int perFolder = 10;
	std::string dir = BenchArgs::DefaultDir();
	std::vector<int> numbers;
	std::vector<std::string> programs;
	bool bad = false;
	const char usage[] =
		"usage: bench_tagwright [FILES] [REPETITIONS] [--floor] [--per-folder N] [--dir DIR]"
		" [--program BIN]...\n";
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(usage, stdout);
			return 0;
		} else if (arg == "--floor") {
			floor = true;
		} else if (arg == "--per-folder" && i + 1 < argc) {
			perFolder = atoi(argv[++i]);
		} else if (arg == "--dir" && i + 1 < argc) {
			dir = argv[++i];
		} else if (arg == "--program" && i + 1 < argc) {
			programs.push_back(fs::weakly_canonical(fs::absolute(argv[++i])).string());
		} else if (atoi(argv[i]) > 0) {
			numbers.push_back(atoi(argv[i]));
		} else {
			bad = true;
		}
	}
	int files = numbers.size() > 0 ? numbers[0] : 10000;
	int repetitions = numbers.size() > 1 ? numbers[1] : 5;
	if (bad || files <= 0 || repetitions <= 0 || perFolder <= 0 || numbers.size() > 2) {
		fputs(usage, stderr);
		return 2;
	}

	// A home of its own, not in the working directory (nor /tmp: it may lack user xattrs).
	fs::create_directories(dir);
	std::string base = dir + "/bench-tagwright-XXXXXX";
	if (!mkdtemp(base.data())) {
		perror("mkdtemp");
		return 1;
	}
	std::string home = base + "/home";
	fs::create_directories(home + "/.config/bekit");
	fs::create_directories(home + "/.local/share");
	setenv("HOME", home.c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
	if (!programs.empty())
		return ComparePrograms(programs, base, home, files, repetitions, perFolder);

	fprintf(stderr, "generating %d trees of %d MP3 files in %s\n", repetitions, files,
		base.c_str());
	std::vector<std::string> roots;
	std::vector<std::vector<std::string>> trees;
	std::ofstream volumes(home + "/.config/bekit/volumes");
	for (int r = 0; r < repetitions; r++) {
		roots.push_back(base + "/library-" + std::to_string(r));
		trees.push_back(MakeTree(roots.back(), r, files, perFolder));
		volumes << roots.back() << "\n";
	}
	volumes.close();
	std::vector<std::vector<std::string>> floorTrees[2];
	for (int r = 0; floor && r < repetitions; r++) {
		for (int k = 0; k < 2; k++)
			floorTrees[k].push_back(
				MakeTree(base + "/floor-" + std::to_string(k) + "-" + std::to_string(r),
					repetitions * (k + 1) + r, files, perFolder));
	}
	// The library is measured as it sits on disk: not while the kernel is still writing
	// back the files just generated, which would slow whichever mode it overlaps.
	sync();

	std::vector<double> baseline, first, again, firstRatio, againRatio;
	std::vector<double> walk, againWalk, againFirst;
	bool peer = false;
	double peerScratch = 0, peerUnchanged = 0, peerAgain = 0, peerFirst = 0;
	std::vector<double> bare[2], bareRatio[2];
	const unsigned kBareThreads[2] = {1, 4};
	int failed = 0;
	for (int r = 0; r < repetitions; r++) {
		// Each repetition starts from a quiet disk, not while the kernel still writes back
		// what the one before wrote.
		sync();
		auto start = std::chrono::steady_clock::now();
		size_t genres = 0;
		for (const std::string& path : trees[r]) {
			TagLib::FileRef file(path.c_str(), true);
			if (!file.isNull() && file.tag() && !file.tag()->genre().isEmpty()
				&& file.audioProperties())
				genres++;
		}
		baseline.push_back(files / Seconds(start));
		if (genres != trees[r].size())
			fprintf(stderr, "baseline read %zu genres of %zu files\n", genres, trees[r].size());

		first.push_back(Tag(roots[r], files, &failed));
		// The re-run and the walk start from a disk that has written back the first run,
		// and take turns five times: each one's fastest is its figure, the others having
		// met the other programs on this machine.
		sync();
		size_t walked = 0;
		double fastestWalk = 1e9, fastestAgain = 0;
		for (int turn = 0; turn < 5; turn++) {
			fastestWalk = std::min(fastestWalk, LstatWalk(roots[r], &walked));
			fastestAgain = std::max(fastestAgain, Tag(roots[r], files, &failed));
		}
		walk.push_back(fastestWalk);
		again.push_back(fastestAgain);
		if (walked != size_t(files))
			fprintf(stderr, "the lstat walk met %zu files of %d\n", walked, files);
		// The machine's load drifts; a ratio within one repetition is the steadier figure.
		firstRatio.push_back(baseline.back() / first.back());
		againRatio.push_back(baseline.back() / again.back());
		againWalk.push_back(files / again.back() / walk.back());
		againFirst.push_back(first.back() / again.back());
		fprintf(stderr,
			"repetition %d: baseline %.0f, first run %.0f (%.2fx), re-run %.0f (%.2fx)"
			" files/s; re-run %.1f ms, %.2fx the lstat walk's %.1f ms, %.3f of the first run\n",
			r + 1, baseline.back(), first.back(), firstRatio.back(), again.back(),
			againRatio.back(), 1000.0 * files / again.back(), againWalk.back(),
			1000.0 * walk.back(), againFirst.back());
		if (r == 0)
			peer = MpdPeer(base, roots[r], &peerScratch, &peerUnchanged);
		if (r == 0 && peer) {
			fprintf(stderr, "  mpd: update from scratch %.1f ms, unchanged update %.1f ms\n",
				1000 * peerScratch, 1000 * peerUnchanged);
			peerAgain = files / again.back();  // seconds
			peerFirst = files / first.back();
		}
		for (int k = 0; floor && k < 2; k++) {
			bare[k].push_back(BareWrites(floorTrees[k][r], kBareThreads[k]));
			bareRatio[k].push_back(baseline.back() / bare[k].back());
			fprintf(stderr, "  floor, %u thread%s: %.0f files/s (%.2fx)\n", kBareThreads[k],
				kBareThreads[k] == 1 ? "" : "s", bare[k].back(), bareRatio[k].back());
		}
	}

	double b = Median(baseline), f = Median(first), a = Median(again);
	double fr = Median(firstRatio), ar = Median(againRatio);
	printf("files: %d in folders of %d, repetitions: %d, failed: %d\n", files, perFolder,
		repetitions, failed);
	printf(
		"medians                      files/s  time per file vs. the same repetition's baseline\n");
	printf("TagLib read only (baseline): %8.0f\n", b);
	printf("tagwright, first run:        %8.0f  %.2fx\n", f, fr);
	printf("tagwright, unchanged re-run: %8.0f  %.2fx\n", a, ar);
	for (int k = 0; floor && k < 2; k++)
		printf("floor: read + bare fsetxattr, %u thread%s: %8.0f  %.2fx\n", kBareThreads[k],
			kBareThreads[k] == 1 ? " " : "s", Median(bare[k]), Median(bareRatio[k]));
	printf("target: first run at most 1.50x the baseline's time: %s\n",
		fr <= 1.5 ? "met" : "NOT met");
	double aw = Median(againWalk), af = Median(againFirst);
	printf("unchanged re-run: %.1f ms; bare lstat walk (baseline): %.1f ms; re-run %.2fx the"
		   " walk, %.3f of the first run\n",
		1000.0 * files / a, 1000 * Median(walk), aw, af);
	printf("target: re-run at most 1.2x the walk and 1/5 of the first run: %s\n",
		aw <= 1.2 && af <= 0.2 ? "met" : "NOT met");
	if (peer)
		printf("peer mpd (first tree): from scratch %.1f ms (tagwright %.1f ms), unchanged"
			   " update %.1f ms (tagwright %.1f ms)\n",
			1000 * peerScratch, 1000 * peerFirst, 1000 * peerUnchanged, 1000 * peerAgain);
	else
		printf("peer mpd: not installed or not started; no peer row\n");

	std::error_code ignored;
	fs::remove_all(base, ignored);
	return failed ? 1 : 0;
}

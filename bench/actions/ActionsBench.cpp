// The program's own track collection (GetFiles), playlist writer (List) and live discovery
// (InitQuery), driven on a real FL_app over a generated library, each against a bare
// baseline measured in the same run:
//   GetFiles   the same query on its own: Fetch and every GetNextRef, nothing kept;
//   List       the same lines written to a file with one write() per line;
//   InitQuery  one open + fgetxattr + close per file of the library;
//   Playlist of every genre (GetFiles of all of them, then List): the floor of its writes,
//              a new file and per line an lseek and two write()s, timed alone.
// The program's console trace goes to a file while it runs. Prints medians, ratios and the
// targets; never fails on time (exit status 1 only when a run gives a wrong result).
//
//   bench_actions [--files N] [--runs R] [--dir DIR] [--keep] [--every-genre]
//     --files  library size (default 100000, in directories of 100)
//     --runs   timed repetitions of each measurement (default 7), after one warm-up
//     --dir    where the temporary home goes (default: $BEKIT_BENCH_DIR, else /var/tmp; it
//              needs user extended attributes, so not a tmpfs /tmp)
//     --keep   leave the temporary home behind (its path is printed)
//     --every-genre  only the Playlist of every genre and its floor
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Entry.h>
#include <Message.h>
#include <Query.h>
#include <String.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "BenchHome.h"
#include "BenchLibrary.h"
#include "ConsoleRedirect.h"
#include "FL_app.h"
#include "GenreTerm.h"

namespace {

const char kCLAmpSignature[] = "application/x-vnd.ClaesL-CLAmp";
const char kPlaylistLeaf[] = "CL-Amp playlist";

using Clock = std::chrono::steady_clock;

// User time of the calling thread so far, in seconds.
double UserSeconds()
{
	rusage usage{};
	getrusage(RUSAGE_THREAD, &usage);
	return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since)
{
	return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ReadWhole(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// The volume sweep without the program: every query-capable volume, the query set up and
// drained. Answers the references seen; with `lines`, also each match's path and a line
// feed, in the order the query gives them.
int64 BareQueries(const char* predicate, std::string* lines)
{
	int64 count = 0;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		query.SetVolume(&volume);
		query.SetPredicate(predicate);
		query.Fetch();
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK) {
			count++;
			if (lines) {
				lines->append(query.bekit_LastPath());
				lines->push_back('\n');
			}
		}
	}
	return count;
}

// One write() per line of `lines` into a new file at `path`; false when any write is short.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool ok = true;
	for (const std::string& line : lines) {
		if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
			ok = false;
	}
	close(fd);
	return ok;
}

// The writes a playlist of `lines` must make and nothing else: a new file, then per line an
// lseek to the end, the path and its line feed, each its own write(). False when any write
// is short.
bool MandatedWrites(const std::string& path, const std::vector<std::string>& lines)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool ok = true;
	for (const std::string& line : lines) {
		size_t length = line.size() - 1;
		lseek(fd, 0, SEEK_END);
		if (write(fd, line.data(), length) != ssize_t(length) || write(fd, "\n", 1) != 1)
			ok = false;
	}
	close(fd);
	return ok;
}

// One open + fgetxattr + close per file; answers how many values were read.
int64 ReadEveryGenre(const std::vector<std::string>& paths)
{
	int64 read = 0;
	char value[256];
	for (const std::string& path : paths) {
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			continue;
		if (fgetxattr(fd, "user.Audio:Genre", value, sizeof value) > 0)
			read++;
		close(fd);
	}
	return read;
}

void ClearLists(FL_app& app)
{
	app.file_list.clear();
	app.genre_list.clear();
}

struct Row {
	const char* name;
	std::vector<double> measured;
	std::vector<double> baseline;
	double target;  // 0: none
};

void PrintRow(const Row& row)
{
	double m = Median(row.measured) * 1000, b = Median(row.baseline) * 1000;
	char target[32] = "-";
	const char* verdict = "";
	if (row.target > 0) {
		snprintf(target, sizeof target, "<= %gx", row.target);
		verdict = m / b <= row.target ? "met" : "MISSED";
	}
	printf("%-26s %11.2f %11.2f %7.2fx %8s  %s\n", row.name, m, b, m / b, target, verdict);
}

const char kUsage[] =
	"usage: bench_actions [--files N] [--runs R] [--dir DIR] [--keep] [--every-genre]\n";

int Usage()
{
	fputs(kUsage, stderr);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	int files = 100000;
	int runs = 7;
	std::string dir = BenchArgs::DefaultDir();
	bool keep = false;
	bool onlyEvery = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(kUsage, stdout);
			return 0;
		} else if (arg == "--files" && i + 1 < argc)
			files = atoi(argv[++i]);
		else if (arg == "--runs" && i + 1 < argc)
			runs = atoi(argv[++i]);
		else if (arg == "--dir" && i + 1 < argc)
			dir = argv[++i];
		else if (arg == "--keep")
			keep = true;
		else if (arg == "--every-genre")
			onlyEvery = true;
		else
			return Usage();
	}
	if (files < 10 || runs < 1)
		return Usage();

	BenchHome* home = nullptr;
	try {
		home = new BenchHome(dir);
	} catch (const std::exception& e) {
		fprintf(stderr, "bench_actions: %s\n", e.what());
		return 1;
	}
	if (keep)
		home->Keep();

	BenchLibrary library(home->Volume(), files);
	fprintf(stderr, "generating %d files in %s\n", files, home->Volume().c_str());
	auto started = Clock::now();
	std::string error;
	if (!library.Generate(&error)) {
		fprintf(stderr, "bench_actions: %s\n", error.c_str());
		delete home;
		return 1;
	}
	fprintf(stderr, "library ready in %.1f s\n", Seconds(started));

	const std::string genre = BenchLibrary::kTenthGenre;
	const int64 genreFiles = library.CountOf(genre);
	const std::vector<std::string> genres = library.UsedGenres();
	const BString term = GenreTerm::For(genre.c_str());

	// The lines List must write, in collection order, for the baseline and the check.
	std::string expected;
	BareQueries(term.String(), &expected);
	std::vector<std::string> lines;
	for (size_t start = 0; start < expected.size();) {
		size_t end = expected.find('\n', start) + 1;
		lines.push_back(expected.substr(start, end - start));
		start = end;
	}

	// Playlist of every genre: the command names them all, in rank order; its lines are every
	// genre's hits in turn.
	std::string everyExpected;
	for (const std::string& g : genres)
		BareQueries(GenreTerm::For(g.c_str()).String(), &everyExpected);
	std::vector<std::string> everyLines;
	for (size_t start = 0; start < everyExpected.size();) {
		size_t end = everyExpected.find('\n', start) + 1;
		everyLines.push_back(everyExpected.substr(start, end - start));
		start = end;
	}
	if (int64(everyLines.size()) != files) {
		fprintf(stderr, "bench_actions: every genre's queries answered %zu files, not %d\n",
			everyLines.size(), files);
		delete home;
		return 1;
	}

	// The process's one application object; ReadyToRun is not run, so the lists are ours.
	FL_app* app = new FL_app();

	const std::string playlist = home->Desktop() + "/" + kPlaylistLeaf;
	const std::string baselineFile = home->Desktop() + "/baseline lines";
	const std::string consoleFile = home->Root() + "/console.txt";

	Row getFiles{"GetFiles", {}, {}, 2};
	Row list{"List", {}, {}, 3};
	Row both{"GetFiles + List", {}, {}, 0};
	Row every{"Playlist, every genre", {}, {}, 2};
	Row discovery{"InitQuery (live)", {}, {}, 1.5};
	// Not a target: how much of the discovery is the query itself.
	Row liveQuery{"  its bare query ('*')", {}, {}, 0};
	int wrong = 0;
	auto fault = [&wrong](const char* what) {
		fprintf(stderr, "bench_actions: %s\n", what);
		wrong++;
	};

	{
		ConsoleRedirect console(consoleFile);
		if (!console.IsOpen()) {
			fprintf(stderr, "bench_actions: cannot send the console to %s\n", consoleFile.c_str());
			delete home;
			return 1;
		}
		// Run 0 warms the caches and is not counted.
		for (int run = 0; run <= runs; run++) {
			bool counted = run > 0;
			fprintf(stderr, "run %d of %d%s\n", run, runs, counted ? "" : " (warm-up)");

			double bareTime = 0, getFilesTime = 0, writeTime = 0, listTime = 0, readTime = 0,
				   initTime = 0, liveTime = 0, initUser = 0, readUser = 0, everyTime = 0,
				   floorTime = 0, everyCollect = 0;
			BMessage command('list');
			command.AddString("genre", genre.c_str());
			command.AddString("playerAppSig", kCLAmpSignature);

			auto everyStep = [&]() {
				BMessage all('list');
				all.AddString("playerAppSig", kCLAmpSignature);
				for (const std::string& g : genres)
					all.AddString("genre", g.c_str());
				console.Truncate();
				auto t = Clock::now();
				app->GetFiles(&all);
				fflush(stdout);
				everyCollect = Seconds(t);
				app->List(&all);
				fflush(stdout);
				everyTime = Seconds(t);
				if (!app->file_list.empty())
					fault("List left references behind");
				if (ReadWhole(playlist) != everyExpected)
					fault("the playlist of every genre does not hold every genre's paths");
				unlink(playlist.c_str());
			};
			auto floorStep = [&]() {
				auto t = Clock::now();
				bool wrote = MandatedWrites(baselineFile, everyLines);
				floorTime = Seconds(t);
				if (!wrote)
					fault("the floor's writes were short");
				unlink(baselineFile.c_str());
			};
			auto bareStep = [&]() {
				auto t = Clock::now();
				int64 bare = BareQueries(term.String(), nullptr);
				bareTime = Seconds(t);
				if (bare != genreFiles)
					fault("the bare query answered a wrong count");
			};
			auto getFilesStep = [&]() {
				console.Truncate();
				auto t = Clock::now();
				app->GetFiles(&command);
				fflush(stdout);
				getFilesTime = Seconds(t);
				if (int32(app->file_list.size()) != genreFiles)
					fault("GetFiles collected a wrong count");
			};
			auto writeStep = [&]() {
				auto t = Clock::now();
				bool wrote = WriteLines(baselineFile, lines);
				writeTime = Seconds(t);
				if (!wrote)
					fault("the baseline's writes were short");
				unlink(baselineFile.c_str());
			};
			auto listStep = [&]() {
				console.Truncate();
				auto t = Clock::now();
				app->List(&command);
				fflush(stdout);
				listTime = Seconds(t);
				if (!app->file_list.empty())
					fault("List left references behind");
				if (ReadWhole(playlist) != expected)
					fault("the playlist does not hold the collected paths");
				unlink(playlist.c_str());
			};
			auto readStep = [&]() {
				double user = UserSeconds();
				auto t = Clock::now();
				int64 values = ReadEveryGenre(library.Paths());
				readTime = Seconds(t);
				readUser = UserSeconds() - user;
				if (values != files)
					fault("the baseline read a wrong count of values");
			};
			auto liveStep = [&]() {
				auto t = Clock::now();
				int64 all = BareQueries("('Audio:Genre'='*')", nullptr);
				liveTime = Seconds(t);
				if (all != files)
					fault("the bare live query answered a wrong count");
			};
			auto initStep = [&]() {
				console.Truncate();
				double user = UserSeconds();
				auto t = Clock::now();
				app->InitQuery();
				fflush(stdout);
				initTime = Seconds(t);
				initUser = UserSeconds() - user;
				bool sameGenres = int32(app->genre_list.size()) == int32(genres.size());
				for (int32 i = 0; sameGenres && i < int32(app->genre_list.size()); i++) {
					const char* found = app->genre_list[size_t(i)].String();
					sameGenres = std::find(genres.begin(), genres.end(), found) != genres.end();
				}
				if (!sameGenres)
					fault("InitQuery found other genres than the library holds");
				ClearLists(*app);
			};

			// Each measurement and its baseline take turns going first, so neither always
			// meets the caches the other warmed. List writes what GetFiles collected, straight
			// after it, as the program's 'list' command runs them.
			if (run % 2 == 0) {
				floorStep();
				everyStep();
			} else {
				everyStep();
				floorStep();
			}
			if (onlyEvery) {
				// The every-genre row alone.
			} else if (run % 2 == 0) {
				bareStep();
				writeStep();
				getFilesStep();
				listStep();
				readStep();
				initStep();
				liveStep();
			} else {
				liveStep();
				getFilesStep();
				listStep();
				bareStep();
				writeStep();
				initStep();
				readStep();
			}

			fprintf(stderr, "  every genre %.1f ms, of it GetFiles %.1f (floor %.1f)\n",
				everyTime * 1000, everyCollect * 1000, floorTime * 1000);
			if (counted) {
				every.measured.push_back(everyTime);
				every.baseline.push_back(floorTime);
			}
			if (onlyEvery)
				continue;
			fprintf(stderr,
				"  GetFiles %.1f ms (bare %.1f), List %.1f ms (writes %.1f), "
				"InitQuery %.1f ms, %.1f in user space (reads %.1f, %.1f; bare query %.1f)\n",
				getFilesTime * 1000, bareTime * 1000, listTime * 1000, writeTime * 1000,
				initTime * 1000, initUser * 1000, readTime * 1000, readUser * 1000,
				liveTime * 1000);
			if (!counted)
				continue;
			getFiles.measured.push_back(getFilesTime);
			getFiles.baseline.push_back(bareTime);
			list.measured.push_back(listTime);
			list.baseline.push_back(writeTime);
			both.measured.push_back(getFilesTime + listTime);
			both.baseline.push_back(bareTime + writeTime);
			discovery.measured.push_back(initTime);
			discovery.baseline.push_back(readTime);
			liveQuery.measured.push_back(liveTime);
			liveQuery.baseline.push_back(readTime);
		}
	}

	printf("bench/actions: %d files in %d directories of up to 100, %zu genres, \"%s\" %lld files; "
		   "%u cores; median of %d runs\n",
		files, library.Directories(), genres.size(), genre.c_str(), (long long)genreFiles,
		std::thread::hardware_concurrency(), runs);
	printf("%-26s %11s %11s %8s %8s\n", "measurement", "median ms", "baseline ms", "ratio",
		"target");
	PrintRow(every);
	if (!onlyEvery) {
		PrintRow(getFiles);
		PrintRow(list);
		PrintRow(both);
		PrintRow(discovery);
		PrintRow(liveQuery);
	}
	printf("baselines: Playlist of every genre = its lines alone, an lseek and two write()s each; "
		   "GetFiles = the bare queries (Fetch + every GetNextRef); List = the same "
		   "lines, one write() each; InitQuery = open + fgetxattr + close per file\n");
	if (keep)
		printf("kept: %s (console of the last run: %s)\n", home->Root().c_str(),
			consoleFile.c_str());
	if (wrong)
		printf("WRONG RESULTS: %d (see standard error)\n", wrong);
	fflush(stdout);

	delete home;
	return wrong ? 1 : 0;
}

// The real velorin program on a large library, under its own Xvfb, driven with real X
// clicks: start-up with the table-driven and with the live discovery, then (live) Play of
// the largest genre to a recording player, Playlist of all genres, Query of ten genres
// (answering the warning) and the query viewer it opens. For each: wall time and the
// program's peak resident memory (VmHWM, reset before each action through clear_refs).
// Baselines, measured in this process afterwards, do the same file-system work with bare
// kit calls. Never fails on time; exit status 1 when a run gives a wrong result.
//
//   bench_load [--files N] [--genres G] [--runs R] [--dir DIR] [--keep] [--cold]
//              [--starts T] [--landed BIN] [--starts-only]
//     --files   library size (default 100000, in directories of 100)
//     --genres  genres (default 1000; the table's 148 names among them)
//     --runs    program runs (default 3); medians are printed
//     --starts  T turns of live starts after the runs, interleaved: this build with the
//               keeper's word and with BEKIT_VOUCHER=off, and the same of the velorin in
//               BIN (--landed, another build's bin directory); median and range of each
//     --starts-only  the turns alone: no program runs, no baselines
//     --dir     where the temporary home goes (default: $BEKIT_BENCH_DIR, else /var/tmp;
//               it needs user extended attributes, so not a tmpfs /tmp)
//     --keep    leave the temporary home behind
//     --cold    also up to three live starts from an emptied page cache, each with its
//               baseline so (needs root; said when not)
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ChildProcess.h>
#include <XvfbSession.h>

#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <Query.h>
#include <String.h>
#include <View.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "BenchHome.h"
#include "GenreTerm.h"
#include "LoadLibrary.h"
#include "SettingsFile.h"

namespace {

const char kSignature[] = "application/x-Orvanta.Velorin";
const char kViewerSignature[] = "application/x-vnd.bekit-query-viewer";
const char kShown[] = R"({"event":"window","title":"Velorin","state":"shown"})";
const char kDrawn[] = R"({"event":"window","title":"Velorin","state":"drawn"})";

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool failed = false;

void Fail(const std::string& what)
{
	fprintf(stderr, "bench_load: WRONG: %s\n", what.c_str());
	failed = true;
}

// Polls until `done` holds; false after `seconds`.
bool WaitFor(const std::function<bool()>& done, double seconds = 300)
{
	auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
	while (!done()) {
		if (Clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

// A growing file read from where the last look ended, so polling a console of megabytes
// costs only what was added.
class Tail {
public:
	explicit Tail(std::string path) : fPath(std::move(path)) {}

	// True once `part` was written after the last Mark().
	bool Has(const std::string& part)
	{
		std::ifstream in(fPath, std::ios::binary);
		in.seekg(std::streamoff(fRead));
		std::ostringstream s;
		s << in.rdbuf();
		std::string added = s.str();
		fRead += added.size();
		fSeen += added;
		bool found = fSeen.find(part) != std::string::npos;
		if (fSeen.size() > 4096)
			fSeen.erase(0, fSeen.size() - 4096);
		return found;
	}
	void Mark()
	{
		Has("");
		fSeen.clear();
	}

private:
	std::string fPath;
	size_t fRead = 0;
	std::string fSeen;
};

size_t CountLines(const std::string& path, const std::string& part)
{
	std::ifstream in(path, std::ios::binary);
	size_t count = 0;
	for (std::string line; std::getline(in, line);)
		count += line.find(part) != std::string::npos ? 1 : 0;
	return count;
}

// Peak resident memory of a process in KiB (VmHWM), 0 when it cannot be read.
long PeakKiB(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(in, line);) {
		if (line.rfind("VmHWM:", 0) == 0)
			return atol(line.c_str() + 6);
	}
	return 0;
}

// Starts a new peak at the present resident size.
void ResetPeak(pid_t pid)
{
	std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args,
	const std::string& scratch)
{
	ChildProcess child;
	if (!child.Start(program, args, {}, scratch))
		return -1;
	return child.Wait(30000000);
}

// The files a recorded player start was given: its arguments, or the lines of the one
// playlist it was handed when they are too many for a command line.
std::vector<std::string> RecordedFiles(const std::string& records)
{
	std::vector<std::string> args;
	for (const auto& entry : std::filesystem::directory_iterator(records)) {
		if (entry.path().extension() != ".args")
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		std::string data = s.str();
		size_t start = 0;
		for (size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
			args.push_back(data.substr(start, nul - start));
	}
	if (args.size() == 1 && args[0].find(".mp3") == std::string::npos) {
		std::ifstream list(args[0]);
		args.clear();
		for (std::string line; std::getline(list, line);) {
			if (!line.empty() && line[0] != '#')
				args.push_back(line);
		}
	}
	return args;
}

struct Measure {
	std::vector<double> ms;
	std::vector<double> mib;
	std::vector<double> baseline;
};

struct Results {
	Measure startTable, startLive, shownTable, shownLive, play, playlist, query, viewer, viewerList;
	// The playlist's own writes alone: a new file, an lseek and two writes per line.
	std::vector<double> playlistFloor;
	// The live start from an emptied page cache (--cold), and its baseline so.
	Measure startLiveCold, shownLiveCold;
};

// Empties the page cache, as a reboot would, so that what runs next reads from the disk.
bool DropCaches()
{
	sync();
	std::ofstream drop("/proc/sys/vm/drop_caches");
	drop << "3\n";
	drop.close();
	return !drop.fail();
}

// The writes a playlist of `lines` (each ending in its line feed) must make and nothing
// else: a new file, then per line an lseek to the end, the path and its line feed.
void MandatedWrites(const std::string& path, const std::string& lines)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	for (size_t start = 0; start < lines.size();) {
		size_t end = lines.find('\n', start);
		if (end == std::string::npos)
			break;
		lseek(fd, 0, SEEK_END);
		if (write(fd, lines.data() + start, end - start) < 0 || write(fd, "\n", 1) < 0)
			break;
		start = end + 1;
	}
	close(fd);
}

struct Setup {
	BenchHome* home;
	const LoadLibrary* library;
	XvfbSession* x;
	std::string records;
};

void WriteSettings(bool live)
{
	BMessage settings;
	settings.AddBool("live", live);
	settings.AddBool("ticked", false);
	settings.AddInt8("player", 2);  // SoundPlay: takes playlists
	SettingsFile::Write(settings);
}

// One start of the program; answers false when it did not come up.
bool Start(const Setup& s, bool live, int run, ChildProcess* velorin, std::string* trace,
	std::string* console, Measure* startUp, Measure* shown,
	const std::string& program = BIN_DIR "/velorin", const std::string& extraEnv = "")
{
	WriteSettings(live);
	std::string base = s.home->Root() + "/run" + std::to_string(run) + (live ? "-live" : "-table");
	*trace = base + ".trace";
	*console = base + ".out";
	std::filesystem::remove(*trace);
	std::vector<std::string> env{s.x->DisplayEnv(), "BEKIT_TRACE=" + *trace, "SDL_VIDEODRIVER=x11"};
	if (!extraEnv.empty())
		env.push_back(extraEnv);
	auto t0 = Clock::now();
	if (!velorin->Start(program, {}, env, base)) {
		Fail("velorin does not start");
		return false;
	}
	Tail tail(*trace);
	if (!WaitFor([&] { return tail.Has(kShown); })) {
		Fail("no window shown; " + velorin->Stderr());
		return false;
	}
	shown->ms.push_back(Ms(t0, Clock::now()));
	if (!WaitFor([&] { return tail.Has(kDrawn); })) {
		Fail("no first frame; " + velorin->Stderr());
		return false;
	}
	startUp->ms.push_back(Ms(t0, Clock::now()));
	// The peak once the window is up on the display and has drawn its first frames.
	if (s.x->FindWindow("Velorin") == 0)
		Fail("no X window");
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	startUp->mib.push_back(double(PeakKiB(velorin->Pid())) / 1024);
	size_t boxes = CountLines(*console, "genre: ");
	size_t expected = live ? s.library->Genres().size() : size_t(s.library->TableGenres());
	if (boxes != expected)
		Fail("the window shows " + std::to_string(boxes) + " genres, not "
			+ std::to_string(expected));
	return true;
}

bool Quit(ChildProcess* velorin, const std::string& scratch)
{
	if (RunAndWait(BIN_DIR "/hey", {kSignature, "quit"}, scratch + "-hey") != 0)
		Fail("hey quit");
	int status = velorin->Wait(60000000);
	if (status != 0) {
		Fail("velorin ended with " + std::to_string(status) + ": " + velorin->Stderr());
		return false;
	}
	return true;
}

struct Variant {
	std::string name;
	std::string program;
	std::string env;
	Measure start;
};

// Live starts of each variant in turn, to the first frame, then quit.
void StartTurns(const Setup& s, int turns, std::vector<Variant>* variants)
{
	for (int turn = 0; turn < turns && !failed; turn++) {
		fprintf(stderr, "start turn %d of %d\n", turn + 1, turns);
		for (Variant& v : *variants) {
			ChildProcess velorin;
			std::string trace, console;
			Measure shown;
			if (!Start(s, true, 1000 + turn, &velorin, &trace, &console, &v.start, &shown,
					v.program, v.env))
				return;
			Quit(&velorin, s.home->Root() + "/turn");
		}
	}
}

void ProgramRun(const Setup& s, int run, Results* r)
{
	std::string scratch = s.home->Root() + "/run" + std::to_string(run);
	{
		ChildProcess velorin;
		std::string trace, console;
		if (!Start(s, false, run, &velorin, &trace, &console, &r->startTable, &r->shownTable))
			return;
		Quit(&velorin, scratch + "-table");
	}

	ChildProcess velorin;
	std::string trace, console;
	if (!Start(s, true, run, &velorin, &trace, &console, &r->startLive, &r->shownLive))
		return;
	pid_t pid = velorin.Pid();
	unsigned long window = s.x->FindWindow("Velorin");
	ScreenRect w;
	if (window == 0 || !s.x->WindowGeometry(window, &w)) {
		Fail("no X window");
		return;
	}
	std::string first = std::string("genre: ") + s.library->Genres()[0] + "\n";
	{
		std::ifstream in(console);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if (text.find(first) == std::string::npos || text.find("genre: ") != text.find(first))
			Fail("the largest genre is not the first box");
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	int strip = w.y + w.height - 59;
	auto row = [&](int k) { return w.y + 2 + 20 * k + 10; };
	auto click = [&](int x, int y) {
		s.x->ClickAt(x, y);
		std::this_thread::sleep_for(std::chrono::milliseconds(150));
	};
	Tail out(console);
	Tail events(trace);
	// The pointer goes there first; the click runs beside the polling, so the moment the
	// window takes the command (its first console line) is seen as it happens.
	std::thread clicker;
	struct Joiner {
		std::thread& thread;
		~Joiner()
		{
			if (thread.joinable())
				thread.join();
		}
	} joiner{clicker};
	auto press = [&](int x, int y) {
		if (clicker.joinable())
			clicker.join();
		s.x->RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
		clicker = std::thread([&] { s.x->RunTool({"xdotool", "click", "1"}); });
	};
	auto released = [&] {
		if (clicker.joinable())
			clicker.join();
	};

	// Play of the largest genre.
	click(w.x + 40, row(0));
	std::filesystem::remove_all(s.records);
	std::filesystem::create_directories(s.records);
	out.Mark();
	ResetPeak(pid);
	press(w.x + 160, strip + 35);
	// Timed from the window's taking the command (its first console line), so the display's
	// input latency is not counted.
	if (!WaitFor([&] { return out.Has("GetPlayer()\n"); }, 30)) {
		Fail("Play did not reach the window");
		released();
		return;
	}
	auto t0 = Clock::now();
	if (!WaitFor([&] { return out.Has("launch SoundPlay: "); })) {
		Fail("Play did not end");
		return;
	}
	r->play.ms.push_back(Ms(t0, Clock::now()));
	released();
	r->play.mib.push_back(double(PeakKiB(pid)) / 1024);
	bool recorded = WaitFor(
		[&] {
			for (const auto& e : std::filesystem::directory_iterator(s.records)) {
				if (e.path().extension() == ".args")
					return true;
			}
			return false;
		},
		60);
	size_t played = recorded ? RecordedFiles(s.records).size() : 0;
	if (played != size_t(s.library->CountOf(0)))
		Fail("the player got " + std::to_string(played) + " files, not "
			+ std::to_string(s.library->CountOf(0)));

	// Playlist of all genres: the largest unticked again, then every box by the '*' box.
	click(w.x + 40, row(0));
	click(w.x + 20, strip + 9);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::string playlist = s.home->Desktop() + "/SoundPlay playlist";
	std::filesystem::remove(playlist);
	ResetPeak(pid);
	out.Mark();
	press(w.x + 93, strip + 35);
	if (!WaitFor([&] { return out.Has("GetPlayer()\n"); }, 30)) {
		Fail("Playlist did not reach the window");
		released();
		return;
	}
	t0 = Clock::now();
	char type[64];
	if (!WaitFor(
			[&] { return getxattr(playlist.c_str(), "user.BEOS:TYPE", type, sizeof type) > 0; })) {
		Fail("Playlist did not end");
		return;
	}
	r->playlist.ms.push_back(Ms(t0, Clock::now()));
	released();
	r->playlist.mib.push_back(double(PeakKiB(pid)) / 1024);
	size_t lines = CountLines(playlist, ".mp3");
	if (lines != size_t(s.library->Files()))
		Fail("the playlist has " + std::to_string(lines) + " lines");
	std::filesystem::remove(playlist);

	// Query of the first ten genres; the warning answered "I'm a dare-devil!".
	click(w.x + 20, strip + 9);
	for (int k = 0; k < 10; k++)
		click(w.x + 40, row(k));
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	out.Mark();
	events.Mark();
	ResetPeak(pid);
	press(w.x + 30, strip + 35);
	if (!WaitFor([&] { return out.Has("Query selected.\n"); }, 30)) {
		Fail("Query did not reach the window");
		released();
		return;
	}
	t0 = Clock::now();
	if (!WaitFor([&] { return out.Has("temp: 10\n"); })) {
		Fail("Query did not start");
		return;
	}
	double toWarning = Ms(t0, Clock::now());
	released();
	unsigned long alert = s.x->FindWindow("Alert");
	ScreenRect a;
	if (alert == 0 || !s.x->WindowGeometry(alert, &a)) {
		Fail("no warning alert");
		return;
	}
	// The alert's layout: buttons from the right edge, each as wide as its label + 24.
	BView measure(BRect(0, 0, 1, 1), nullptr, 0, 0);
	float cancel = std::ceil(measure.StringWidth("Cancel")) + 24;
	float go = std::ceil(measure.StringWidth("I'm a dare-devil!")) + 24;
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	press(a.x + a.width - 10 - int(cancel) - 8 - int(go / 2), a.y + a.height - 10 - 12);
	if (!WaitFor([&] { return events.Has(R"("event":"alert")"); }, 30)) {
		Fail("the warning was not answered");
		return;
	}
	auto answered = Clock::now();
	if (CountLines(trace, R"("answer":0)") != 1)
		Fail("the warning was not answered with its first button");
	if (!WaitFor([&] { return events.Has(R"("event":"launch","file":)"); }, 60)) {
		Fail("the saved query was not opened");
		return;
	}
	auto launched = Clock::now();
	r->query.ms.push_back(toWarning + Ms(answered, launched));
	r->query.mib.push_back(double(PeakKiB(pid)) / 1024);
	// The ten boxes are the first ten genres the discovery met.
	int64 expected = 0;
	{
		std::ifstream in(console);
		int boxes = 0;
		for (std::string line; boxes < 10 && std::getline(in, line);) {
			if (line.rfind("genre: ", 0) != 0)
				continue;
			boxes++;
			const std::vector<std::string>& all = s.library->Genres();
			auto at = std::find(all.begin(), all.end(), line.substr(7));
			if (at != all.end())
				expected += s.library->CountOf(size_t(at - all.begin()));
		}
	}
	std::string title = R"("title":"Orvanta.Velorin.Query: )" + std::to_string(expected)
		+ R"( files","state":"shown")";
	if (WaitFor([&] { return CountLines(trace, title) == 1; }, 120))
		r->viewer.ms.push_back(Ms(answered, Clock::now()));
	else
		Fail("the query viewer did not show the " + std::to_string(expected) + " files");
	RunAndWait(BIN_DIR "/hey", {kViewerSignature, "_QRQ"}, scratch + "-viewer-hey");

	Quit(&velorin, scratch + "-live");
}

// The viewer listing the saved query on its own, for its peak memory.
void ViewerList(const Setup& s, Results* r)
{
	std::string file = s.home->Home() + "/.config/Orvanta.Velorin.Query";
	auto t0 = Clock::now();
	pid_t pid = fork();
	if (pid == 0) {
		int out = open("/dev/null", O_WRONLY);
		dup2(out, 1);
		execl(BIN_DIR "/bekit-query-viewer", "bekit-query-viewer", "--list", file.c_str(),
			static_cast<char*>(nullptr));
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	wait4(pid, &status, 0, &usage);
	r->viewerList.ms.push_back(Ms(t0, Clock::now()));
	r->viewerList.mib.push_back(double(usage.ru_maxrss) / 1024);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		Fail("bekit-query-viewer --list failed");
}

// Bare kit work: every reference of `predicate` on the query-capable volumes; with
// `first`, only the first of each.
int64 Drain(const char* predicate, bool first = false, std::string* lines = nullptr)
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
			if (first)
				break;
		}
	}
	return count;
}

// The live discovery's floor: the '*' query and one attribute read per file.
void LiveFloor()
{
	std::string paths;
	Drain("('Audio:Genre'='*')", false, &paths);
	std::istringstream in(paths);
	char value[256];
	for (std::string path; std::getline(in, path);) {
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd >= 0) {
			fgetxattr(fd, "user.Audio:Genre", value, sizeof value);
			close(fd);
		}
	}
}

// The live start from an emptied page cache, `runs` times, each followed by its floor from
// an emptied cache too. Back to back, so the drops disturb the machine for a short while.
void ColdLiveStarts(const Setup& s, Results* r, int runs)
{
	for (int run = 0; run < runs && !failed; run++) {
		DropCaches();
		ChildProcess velorin;
		std::string trace, console;
		if (!Start(s, true, 100 + run, &velorin, &trace, &console, &r->startLiveCold,
				&r->shownLiveCold))
			return;
		Quit(&velorin, s.home->Root() + "/cold" + std::to_string(run));
		DropCaches();
		auto t0 = Clock::now();
		LiveFloor();
		r->startLiveCold.baseline.push_back(Ms(t0, Clock::now()));
	}
	r->shownLiveCold.baseline = r->startLiveCold.baseline;
}

void Baselines(const Setup& s, Results* r, int runs)
{
	const std::vector<std::string>& genres = s.library->Genres();
	for (int i = 0; i < runs; i++) {
		auto t0 = Clock::now();
		for (int k = 0; k < s.library->TableGenres(); k++)
			Drain(GenreTerm::For(genres[size_t(k)].c_str()).String(), true);
		r->startTable.baseline.push_back(Ms(t0, Clock::now()));

		t0 = Clock::now();
		LiveFloor();
		r->startLive.baseline.push_back(Ms(t0, Clock::now()));

		t0 = Clock::now();
		Drain(GenreTerm::For(genres[0].c_str()).String());
		r->play.baseline.push_back(Ms(t0, Clock::now()));

		t0 = Clock::now();
		std::string all;
		for (const std::string& g : genres)
			Drain(GenreTerm::For(g.c_str()).String(), false, &all);
		std::string out = s.home->Root() + "/baseline-playlist";
		std::ofstream(out, std::ios::binary) << all;
		r->playlist.baseline.push_back(Ms(t0, Clock::now()));
		std::filesystem::remove(out);
		t0 = Clock::now();
		MandatedWrites(out, all);
		r->playlistFloor.push_back(Ms(t0, Clock::now()));
		std::filesystem::remove(out);

		BString predicate;
		for (int k = 0; k < 10; k++) {
			if (k > 0)
				predicate << "||";
			GenreTerm::AppendTo(predicate, genres[size_t(k)].c_str());
		}
		t0 = Clock::now();
		Drain(predicate.String());
		r->viewerList.baseline.push_back(Ms(t0, Clock::now()));
	}
}

void Row(const char* name, const Measure& m, const char* baseline)
{
	char ms[32] = "-", mib[32] = "-", base[32] = "-", ratio[32] = "-";
	if (!m.ms.empty())
		snprintf(ms, sizeof ms, "%.0f", Median(m.ms));
	if (!m.mib.empty())
		snprintf(mib, sizeof mib, "%.1f", Median(m.mib));
	if (!m.baseline.empty()) {
		snprintf(base, sizeof base, "%.0f", Median(m.baseline));
		if (!m.ms.empty())
			snprintf(ratio, sizeof ratio, "%.2fx", Median(m.ms) / Median(m.baseline));
	}
	printf("| %s | %s | %s | %s %s | %s |\n", name, ms, mib, baseline, base, ratio);
}

const char kUsage[] = "usage: bench_load [--files N] [--genres G] [--runs R] [--dir DIR] [--keep]"
					  " [--cold] [--starts T] [--landed BIN] [--starts-only]\n";

int Usage()
{
	fputs(kUsage, stderr);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	int files = 100000;
	int genres = 1000;
	int runs = 3;
	std::string dir = BenchArgs::DefaultDir();
	bool keep = false;
	bool cold = false;
	int starts = 0;
	std::string landed;
	bool startsOnly = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(kUsage, stdout);
			return 0;
		} else if (arg == "--files" && i + 1 < argc)
			files = atoi(argv[++i]);
		else if (arg == "--genres" && i + 1 < argc)
			genres = atoi(argv[++i]);
		else if (arg == "--runs" && i + 1 < argc)
			runs = atoi(argv[++i]);
		else if (arg == "--dir" && i + 1 < argc)
			dir = argv[++i];
		else if (arg == "--keep")
			keep = true;
		else if (arg == "--cold")
			cold = true;
		else if (arg == "--starts" && i + 1 < argc)
			starts = atoi(argv[++i]);
		else if (arg == "--landed" && i + 1 < argc)
			landed = argv[++i];
		else if (arg == "--starts-only")
			startsOnly = true;
		else
			return Usage();
	}
	if (genres < 10 || files < genres || runs < 1 || starts < 0 || (startsOnly && starts < 1))
		return Usage();
	std::vector<Variant> variants = {{"this build, the keeper's word", BIN_DIR "/velorin", "", {}},
		{"this build, BEKIT_VOUCHER=off", BIN_DIR "/velorin", "BEKIT_VOUCHER=off", {}}};
	if (!landed.empty()) {
		variants.push_back({"landed build, the keeper's word", landed + "/velorin", "", {}});
		variants.push_back(
			{"landed build, BEKIT_VOUCHER=off", landed + "/velorin", "BEKIT_VOUCHER=off", {}});
	}

	BenchHome* home = nullptr;
	try {
		home = new BenchHome(dir);
	} catch (const std::exception& e) {
		fprintf(stderr, "bench_load: %s\n", e.what());
		return 1;
	}
	if (keep) {
		home->Keep();
		fprintf(stderr, "home kept: %s\n", home->Root().c_str());
	}
	LoadLibrary library(home->Volume(), files, genres);
	fprintf(stderr, "generating %d files over %d genres in %s\n", files, genres,
		home->Volume().c_str());
	auto t0 = Clock::now();
	std::string error;
	if (!library.Generate(&error)) {
		fprintf(stderr, "bench_load: %s\n", error.c_str());
		delete home;
		return 1;
	}
	fprintf(stderr, "generated in %.1f s; largest genre %s with %d files\n",
		Ms(t0, Clock::now()) / 1000, library.Genres()[0].c_str(), library.CountOf(0));

	Setup s{home, &library, nullptr, home->Root() + "/records"};
	std::filesystem::create_directories(s.records);
	setenv("VELORIN_PLAYER_DIR", s.records.c_str(), 1);
	std::filesystem::create_directories(home->Home() + "/.local/share/applications");
	std::ofstream(home->Home() + "/.local/share/applications/soundplay.desktop")
		<< "[Desktop Entry]\nType=Application\nName=SoundPlay\nExec=" LOAD_RECORDER " %F\n"
		   "X-Bekit-Signature=application/x-vnd.marcone-soundplay\n";

	Results r;
	{
		XvfbSession x(home->Root());
		if (!x.Ok()) {
			fprintf(stderr, "bench_load: Xvfb did not start\n");
			delete home;
			return 1;
		}
		s.x = &x;
		for (int run = 0; run < runs && !failed && !startsOnly; run++) {
			fprintf(stderr, "program run %d of %d\n", run + 1, runs);
			ProgramRun(s, run, &r);
			ViewerList(s, &r);
		}
		if (cold && !failed && !startsOnly) {
			if (DropCaches()) {
				fprintf(stderr, "cold live starts\n");
				ColdLiveStarts(s, &r, std::min(runs, 3));
			} else
				fprintf(stderr,
					"bench_load: cannot drop the page cache "
					"(/proc/sys/vm/drop_caches needs root): no cold rows\n");
		}
		StartTurns(s, starts, &variants);
	}
	if (starts > 0) {
		printf("bench_load: %d files, %d genres; live start to the first frame, %d interleaved"
			   " turns\n\n| variant | median ms | range ms |\n|---|---|---|\n",
			files, genres, starts);
		for (const Variant& v : variants) {
			if (v.start.ms.empty())
				continue;
			auto [low, high] = std::minmax_element(v.start.ms.begin(), v.start.ms.end());
			printf("| %s | %.0f | %.0f to %.0f |\n", v.name.c_str(), Median(v.start.ms), *low,
				*high);
		}
		printf("\n");
	}
	if (startsOnly) {
		delete home;
		return failed ? 1 : 0;
	}
	Baselines(s, &r, runs);
	r.shownTable.baseline = r.startTable.baseline;
	r.shownLive.baseline = r.startLive.baseline;

	printf(
		"bench_load: %d files, %d genres (%d of the table), largest %d files; %d runs, medians\n\n",
		files, genres, library.TableGenres(), library.CountOf(0), runs);
	printf("| measurement | ms | peak MiB | baseline ms | ratio |\n|---|---|---|---|---|\n");
	Row("start-up, table-driven (to the first frame)", r.startTable,
		"an existence query per table name");
	Row("start-up, table-driven (to the window shown)", r.shownTable,
		"an existence query per table name");
	Row("start-up, live (to the first frame)", r.startLive, "'*' query + one read per file");
	Row("start-up, live (to the window shown)", r.shownLive, "'*' query + one read per file");
	if (!r.startLiveCold.ms.empty()) {
		Row("start-up, live, cold page cache (to the first frame)", r.startLiveCold,
			"the same, cold");
		Row("start-up, live, cold page cache (to the window shown)", r.shownLiveCold,
			"the same, cold");
	}
	Row("Play of the largest genre (to the launch report)", r.play, "its query drained");
	Row("Playlist of all genres (to the typed file)", r.playlist,
		"every genre's query + one write");
	Measure floor = r.playlist;
	floor.baseline = r.playlistFloor;
	Row("Playlist of all genres, against its writes alone", floor,
		"an lseek + two writes per line");
	Row("Query of ten genres (to the launch, less the warning)", r.query, "-");
	Row("Query: answer to the viewer's window with every match", r.viewer, "-");
	Row("query viewer --list of the ten genres", r.viewerList, "the predicate drained");
	delete home;
	return failed ? 1 : 0;
}

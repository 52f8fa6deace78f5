// The time from a program's start to its window's first frame on the screen (the "drawn"
// line of the platform trace), and the idle window's resident memory and threads: the real
// velorin with the table-driven discovery on libraries of several sizes, beside the kit's
// plainest program (one empty window), under Xvfb and under the headless display. Never
// fails on time; exit status 1 when a program does not come up.
//
//   bench_first_frame [--files N]... [--runs R] [--dir DIR] [--cold]
//     --files   a library size (repeatable; default 100 and 100000), files in directories
//               of 100 over up to 1,000 genres, the table's 148 among them
//     --runs    starts per program and display (default 7); medians are printed
//     --cold    also velorin's start from a cold page cache (the first start after a boot):
//               the cache is dropped before each such start (needs root; said when not)
//     --dir     where the temporary homes go (default: $BEKIT_BENCH_DIR, else /var/tmp;
//               it needs user extended attributes, so not a tmpfs /tmp)
#include "BenchArgs.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <ChildProcess.h>
#include <XvfbSession.h>

#include <Message.h>

#include "BenchHome.h"
#include "LoadLibrary.h"
#include "SettingsFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
	if (v.empty())
		return 0;
	std::sort(v.begin(), v.end());
	size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool failed = false;

void Fail(const std::string& what)
{
	fprintf(stderr, "bench_first_frame: WRONG: %s\n", what.c_str());
	failed = true;
}

bool FileHas(const std::string& path, const std::string& part)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str().find(part) != std::string::npos;
}

// A /proc/PID/status field in its own units (kB for memory), -1 when missing.
long StatusField(pid_t pid, const char* field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	size_t n = strlen(field);
	for (std::string line; std::getline(in, line);) {
		if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
			return atol(line.c_str() + n + 1);
	}
	return -1;
}

struct Sample {
	std::vector<double> ms, mib, threads;
};

// One start: the time to the window's first frame, then its idle size.
void StartOnce(const std::string& program, const std::string& title,
	const std::vector<std::string>& env, const std::string& base, Sample* sample)
{
	std::string trace = base + ".trace";
	std::remove(trace.c_str());
	std::vector<std::string> full = env;
	full.push_back("BEKIT_TRACE=" + trace);
	std::string drawn = R"({"event":"window","title":")" + title + R"(","state":"drawn"})";
	ChildProcess child;
	auto t0 = Clock::now();
	if (!child.Start(program, {}, full, base)) {
		Fail(program + " does not start");
		return;
	}
	auto deadline = t0 + std::chrono::seconds(120);
	while (!FileHas(trace, drawn)) {
		if (Clock::now() > deadline || !child.Running()) {
			Fail(program + ": no first frame; " + child.Stderr());
			child.Kill();
			return;
		}
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	sample->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
	// Idle: the start's transient work (the discovery's queries, the first frames) is over.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	sample->mib.push_back(double(StatusField(child.Pid(), "VmRSS")) / 1024);
	sample->threads.push_back(double(StatusField(child.Pid(), "Threads")));
	kill(child.Pid(), SIGTERM);
	if (child.Wait(30000000) != 0)
		Fail(program + " did not end cleanly on SIGTERM: " + child.Stderr());
}

struct Row {
	std::string what, display;
	Sample sample;
};

void Print(const std::vector<Row>& rows, double plainX11, double plainHeadless)
{
	printf("| program | display | first frame ms (median) | range | vs. plain window | idle RSS "
		   "MiB | threads |\n");
	printf("|---|---|---|---|---|---|---|\n");
	for (const Row& r : rows) {
		if (r.sample.ms.empty())
			continue;
		double ms = Median(r.sample.ms);
		double plain = r.display == "x11" ? plainX11 : plainHeadless;
		printf("| %s | %s | %.1f | %.1f-%.1f | %.2fx | %.1f | %.0f |\n", r.what.c_str(),
			r.display.c_str(), ms, *std::min_element(r.sample.ms.begin(), r.sample.ms.end()),
			*std::max_element(r.sample.ms.begin(), r.sample.ms.end()), plain > 0 ? ms / plain : 0.0,
			Median(r.sample.mib), Median(r.sample.threads));
	}
}

// Empties the page cache, as a reboot would, so the next start reads from the disk.
bool DropCaches()
{
	sync();
	std::ofstream drop("/proc/sys/vm/drop_caches");
	drop << "3\n";
	drop.close();
	return !drop.fail();
}

double LoadAverage()
{
	double load = 0;
	std::ifstream("/proc/loadavg") >> load;
	return load;
}

}  // namespace

int main(int argc, char** argv)
{
	std::vector<int> sizes;
	int runs = 7;
	std::string dir = BenchArgs::DefaultDir();
	const char usage[] =
		"usage: bench_first_frame [--files N]... [--runs R] [--dir DIR] [--cold]\n";
	bool cold = false;
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			fputs(usage, stdout);
			return 0;
		} else if (strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
			sizes.push_back(std::max(1, atoi(argv[++i])));
		} else if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
			runs = std::max(1, atoi(argv[++i]));
		} else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
			dir = argv[++i];
		} else if (strcmp(argv[i], "--cold") == 0) {
			cold = true;
		} else {
			fputs(usage, stderr);
			return 2;
		}
	}
	if (sizes.empty())
		sizes = {100, 100000};
	if (cold && !DropCaches()) {
		fprintf(stderr,
			"bench_first_frame: cannot drop the page cache (%s needs root): no cold rows\n",
			"/proc/sys/vm/drop_caches");
		cold = false;
	}

	std::vector<Row> rows;
	double plainX11 = 0, plainHeadless = 0;
	double loadBefore = LoadAverage();
	for (size_t k = 0; k < sizes.size() && !failed; k++) {
		BenchHome home(dir);
		int files = sizes[k];
		LoadLibrary library(home.Volume(), files, 1000);
		fprintf(stderr, "generating %d files\n", files);
		std::string error;
		if (!library.Generate(&error)) {
			fprintf(stderr, "bench_first_frame: %s\n", error.c_str());
			return 1;
		}
		BMessage settings;
		settings.AddBool("live", false);
		settings.AddBool("ticked", false);
		settings.AddInt8("player", 2);
		SettingsFile::Write(settings);

		XvfbSession x(home.Root());
		if (!x.Ok()) {
			fprintf(stderr, "bench_first_frame: Xvfb did not start\n");
			return 1;
		}
		struct Display {
			const char* name;
			std::vector<std::string> env;
		};
		std::vector<Display> displays = {{"x11", {x.DisplayEnv(), "SDL_VIDEODRIVER=x11"}},
			{"headless", {"SDL_VIDEODRIVER=dummy"}}};
		for (const Display& d : displays) {
			Row plain{"plain window", d.name, {}};
			Row plainCold{"plain window, cold page cache", d.name, {}};
			Row velorin{"velorin, table-driven, " + std::to_string(files) + " files, "
					+ std::to_string(library.TableGenres()) + " boxes",
				d.name, {}};
			Row coldRow{velorin.what + ", cold page cache", d.name, {}};
			// Alternated, so a drift in the machine's load touches both alike.
			for (int run = 0; run < runs && !failed; run++) {
				std::string base = home.Root() + "/" + d.name + std::to_string(run);
				if (k == 0)
					StartOnce(BIN_DIR "/bench-plain-window", "Plain", d.env, base + "-plain",
						&plain.sample);
				if (k == 0 && cold && DropCaches())
					StartOnce(BIN_DIR "/bench-plain-window", "Plain", d.env, base + "-plain-cold",
						&plainCold.sample);
				StartOnce(BIN_DIR "/velorin", "Velorin", d.env, base + "-velorin", &velorin.sample);
				if (cold && DropCaches())
					StartOnce(BIN_DIR "/velorin", "Velorin", d.env, base + "-cold",
						&coldRow.sample);
			}
			if (k == 0) {
				(d.name == std::string("x11") ? plainX11 : plainHeadless) = Median(plain.sample.ms);
				rows.push_back(plain);
				if (!plainCold.sample.ms.empty())
					rows.push_back(plainCold);
			}
			rows.push_back(velorin);
			if (!coldRow.sample.ms.empty()) {
				fprintf(stderr, "%s, %s: cold %.1f ms, %.2fx the warm start\n",
					velorin.what.c_str(), d.name, Median(coldRow.sample.ms),
					Median(coldRow.sample.ms) / Median(velorin.sample.ms));
				rows.push_back(coldRow);
			}
		}
	}
	printf("bench_first_frame: %d starts each; load average %.1f before, %.1f after\n\n", runs,
		loadBefore, LoadAverage());
	Print(rows, plainX11, plainHeadless);
	return failed ? 1 : 0;
}

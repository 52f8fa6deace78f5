// interface_bench [--one-core] [--rounds N]: a window of 148 check boxes in a scroll view,
// drawn headlessly. Prints the median time of a full redraw and of a click until the
// window has redrawn, against a baseline (filling the same window with one colour), the
// process's peak memory and the machine's core count.
#include "BenchArgs.h"
#include <CheckBox.h>
#include <Message.h>
#include <OS.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

#include <UiTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace bekit::uitest;

namespace {

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F> std::vector<double> Time(int rounds, F f)
{
	std::vector<double> samples;
	for (int i = 0; i < rounds; i++) {
		bigtime_t start = system_time();
		f(i);
		samples.push_back(double(system_time() - start) / 1000.0);
	}
	return samples;
}

}  // namespace

int main(int argc, char** argv)
{
	bool oneCore = false;
	int rounds = 200;
	for (int i = 1; i < argc; i++) {
		if (BenchArgs::IsHelp(argv[i])) {
			std::puts("usage: interface_bench [--one-core] [--rounds N]");
			return 0;
		} else if (std::strcmp(argv[i], "--one-core") == 0) {
			oneCore = true;
		} else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
			rounds = std::max(1, std::atoi(argv[++i]));
		} else {
			std::fprintf(stderr, "usage: interface_bench [--one-core] [--rounds N]\n");
			return 2;
		}
	}
	unsigned cores = std::thread::hardware_concurrency();
	if (oneCore) {
		cpu_set_t set;
		CPU_ZERO(&set);
		CPU_SET(0, &set);
		sched_setaffinity(0, sizeof(set), &set);
	}
	UseHeadlessDisplay();

	// The layout of the program's window: 148 rows of 20 in a 195 x 480 window.
	const int kBoxes = 148;
	BWindow* window =
		new BWindow(BRect(100, 100, 295, 580), "Bench", B_TITLED_WINDOW, B_NOT_H_RESIZABLE);
	BView* genres = new BView(BRect(0, 0, 180, 420), "genres", B_FOLLOW_ALL, B_NAVIGABLE);
	genres->SetViewColor(216, 216, 216, 0);
	for (int k = 0; k < kBoxes; k++) {
		std::string label = "Genre " + std::to_string(k);
		genres->AddChild(new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "genre", label.c_str(),
			new BMessage(uint32(k))));
	}
	BScrollView* scroll =
		new BScrollView("scroll-view", genres, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
	BView* strip =
		new BView(BRect(0, 421, 195, 480), "buttons", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_NAVIGABLE);
	strip->SetViewColor(216, 216, 216, 0);
	window->AddChild(scroll);
	window->AddChild(strip);
	window->Lock();
	genres->ScrollBar(B_VERTICAL)->SetRange(0, 20 * kBoxes - 420);
	genres->ScrollBar(B_VERTICAL)->SetProportion(420.0f / (20 * kBoxes));
	genres->ScrollBar(B_VERTICAL)->SetSteps(10, 420);
	genres->ResizeTo(180, 20 * kBoxes);
	window->Unlock();
	window->Show();
	WaitIdle(window);

	// Warm the text cache the way a running program has it warm.
	window->Lock();
	window->bekit_RedrawAll();
	window->Unlock();

	std::vector<double> redraw = Time(rounds, [&](int) {
		window->Lock();
		window->bekit_RedrawAll();
		window->Unlock();
	});

	// Baseline: the same window with one plain view, so the frame costs only a fill and a copy.
	BWindow* plain = new BWindow(BRect(400, 100, 595, 580), "Plain", B_TITLED_WINDOW, 0);
	plain->AddChild(new BView(plain->Bounds(), "fill", B_FOLLOW_ALL, B_WILL_DRAW));
	plain->Show();
	WaitIdle(plain);
	std::vector<double> fill = Time(rounds, [&](int) {
		plain->Lock();
		plain->bekit_RedrawAll();
		plain->Unlock();
	});

	// A click on a visible box until the window has handled it and redrawn.
	std::vector<double> click = Time(rounds, [&](int i) {
		ClickAt(window, BPoint(30, 20 * (i % 20) + 10));
		WaitIdle(window);
	});
	// The input path without drawing: a click on empty panel space.
	std::vector<double> idleClick = Time(rounds, [&](int) {
		ClickAt(window, BPoint(150, 10));
		WaitIdle(window);
	});

	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	double fullMs = Median(redraw), fillMs = Median(fill), clickMs = Median(click),
		   idleMs = Median(idleClick);
	std::printf("interface bench: %d check boxes in a scroll view, window 196 x 481 pixels\n",
		kBoxes);
	std::printf("cores: %u%s\n", cores, oneCore ? " (pinned to one)" : "");
	std::printf("rounds: %d\n", rounds);
	std::printf("full redraw median: %.3f ms (target < 5 ms)\n", fullMs);
	std::printf("plain fill median (baseline): %.3f ms; full redraw / baseline: %.1f\n", fillMs,
		fillMs > 0 ? fullMs / fillMs : 0.0);
	std::printf("click to redraw median: %.3f ms (target < 2 ms)\n", clickMs);
	std::printf("click on empty panel median (input path alone): %.3f ms; click / that: %.1f\n",
		idleMs, idleMs > 0 ? clickMs / idleMs : 0.0);
	std::printf("peak memory: %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);

	plain->Lock();
	plain->Quit();
	window->Lock();
	window->Quit();
	return 0;
}

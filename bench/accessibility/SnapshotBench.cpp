// What a window's accessible snapshot costs on its own thread: AccessibleTree::Of on the query
// viewer's list (a table of six cells per match) of 100 to 100,000 rows, and on Velorin's
// 148-box column, against drawing the same window once (bekit_RedrawAll), on the headless
// display. Prints medians of R runs; never fails on time.
//
//   bench_accessible_snapshot [RUNS]
#include <Application.h>
#include <CheckBox.h>
#include <Message.h>
#include <ScrollView.h>
#include <Window.h>

#include "AccessibleTree.h"
#include "MatchList.h"
#include "MatchRow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the timings and takes the one at index runs / 2: the fifth of 9, and for an even count the
// upper of the middle two (index 2 of 4). `runs` must be at least 1, or there is no element to
// return; main sees to that.
double MedianMs(int runs, const std::function<void()>& work)
{
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		auto start = Clock::now();
		work();
		times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

// Counts the node itself and then its whole subtree by recursion, so a leaf gives 1.
size_t Count(const bekit::AccessibleNode& node)
{
	size_t n = 1;
	for (const auto& child : node.children)
		n += Count(child);
	return n;
}

// Holds the window's lock across both timings, so its own thread cannot change or draw the views
// in between. The first snapshot only supplies the node count and is not timed. A ratio below 1
// means the snapshot is cheaper: 2 ms against a redraw of 8 ms prints 0.25x.
void Measure(const char* what, BWindow* window, int runs)
{
	window->Lock();
	uint64 focused = 0;
	size_t nodes = Count(bekit::AccessibleTree::Of(window, &focused));
	double snapshot = MedianMs(runs, [&] { bekit::AccessibleTree::Of(window, &focused); });
	double redraw = MedianMs(runs, [&] { window->bekit_RedrawAll(); });
	window->Unlock();
	std::printf("| %s | %zu | %.2f | %.2f | %.2fx |\n", what, nodes, snapshot, redraw,
		snapshot / redraw);
}

}  // namespace

int main(int argc, char** argv)
{
	// atoi gives 0 for text that is not a number, which the lower bound turns into one run.
	int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
	// Set before the application object exists, since SDL reads the variable when its video
	// starts; the 1 overrides a value from the environment.
	setenv("SDL_VIDEODRIVER", "dummy", 1);
	BApplication app("application/x-vnd.bekit-bench-snapshot");
	std::printf("| window | nodes | snapshot (ms) | full redraw (ms) | snapshot vs redraw "
				"|\n|---|---|---|---|---|\n");

	{
		auto* window = new BWindow(BRect(100, 100, 295, 580), "Velorin", B_TITLED_WINDOW, 0);
		BView* column = new BView(BRect(0, 0, 180, 420), "genres", B_FOLLOW_ALL, B_NAVIGABLE);
		for (int k = 0; k < 148; k++) {
			// The boxes stand 20 apart, so the last (k = 147) ends at 2960, far below the column's
			// 420: most are outside the visible part.
			column->AddChild(new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "genre",
				("Genre " + std::to_string(k)).c_str(), new BMessage(uint32(k))));
		}
		window->AddChild(
			new BScrollView("scroll-view", column, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER));
		window->Show();
		Measure("148 genre boxes", window, runs);
		// Quit needs the lock, which Measure has released; it also destroys the window and its
		// views, so nothing here deletes them.
		window->Lock();
		window->Quit();
	}
	for (int rows : {100, 1000, 10000, 100000}) {
		auto* window = new BWindow(BRect(50, 50, 650, 450), "Viewer", B_TITLED_WINDOW, 0);
		auto* list = new MatchList(BRect(0, 0, 585, 399), "matches");
		// Keeps the rows' pointers for the deletion at the end, as emptying the list does not free
		// them.
		std::vector<MatchRow*> items;
		for (int i = 0; i < rows; i++) {
			SavedQuery::Match match;
			match.path =
				"/music/folder" + std::to_string(i / 100) + "/track" + std::to_string(i) + ".mp3";
			match.title = "Title " + std::to_string(i);
			match.artist = "Artist";
			match.album = "Album";
			match.length = 200 + i % 100;
			items.push_back(new MatchRow(match));
			list->AddItem(items.back());
		}
		window->AddChild(
			new BScrollView("scroll", list, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER));
		window->Show();
		Measure((std::to_string(rows) + " viewer rows").c_str(), window, runs);
		window->Lock();
		// The list lets go of the rows while it still exists; they are deleted only once the
		// window is gone.
		list->MakeEmpty();
		window->Quit();
		for (MatchRow* item : items)
			delete item;
	}
	return 0;
}

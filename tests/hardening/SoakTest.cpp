// A soak: Play, Playlist and Query commands posted to the real window back to back while
// another thread keeps resizing, scrolling and zooming it; every command runs, in order,
// the window sees 'strt' and 'stop' strictly in pairs, nothing deadlocks, and closing the
// window ends the application in order.
//   VELORIN_SOAK_COMMANDS=N build/tests/hardening_soak_test   another count (default 1000)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <AppDefs.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>
#include <ScrollBar.h>
#include <UiTest.h>

#include "ConsoleCapture.h"
#include "Library.h"
#include "SettingsFile.h"
#include "SoakApp.h"
#include "SortedGenres.h"
#include "TempHome.h"

namespace uitest = bekit::uitest;

namespace {

size_t Occurrences(const std::string& text, const std::string& part)
{
	size_t count = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		count++;
	return count;
}

bool WaitUntil(const std::function<bool()>& done, int seconds)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return true;
}

}  // namespace

TEST(Soak, CommandsBackToBackWhileTheWindowIsResizedAndScrolledRunInOrderAndInPairs)
{
	const char* size = getenv("VELORIN_SOAK_COMMANDS");
	const int commands = size != nullptr && atoi(size) > 0 ? atoi(size) : 1000;
	// Watchdog: a deadlock ends the binary instead of CI.
	alarm(unsigned(120 + commands / 4));

	TempHome home;
	Library library(home);
	std::string volume = library.AddVolume("music");
	// Forty table genres, enough for the column to scroll.
	const int kGenres = 40;
	for (int k = 0; k < kGenres; k++)
		library.AddTrack(volume, "track-" + std::to_string(k) + ".mp3", sorted_genres[k * 3]);
	// The player and the query viewer: a program that starts and ends at once.
	for (const char* keys : {"X-Bekit-Signature=application/x-vnd.marcone-soundplay",
			 "MimeType=application/x-vnd.Be-query;"}) {
		std::string name = keys[0] == 'X' ? "soundplay" : "queries";
		home.WriteFile("home/.local/share/applications/" + name + ".desktop",
			"[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %F\n" + keys
				+ "\n");
	}
	BMessage settings;
	settings.AddInt8("player", 2);
	ASSERT_EQ(B_OK, SettingsFile::Write(settings));
	std::string trace = home.Root() + "/trace.jsonl";
	setenv("BEKIT_TRACE", trace.c_str(), 1);
	uitest::UseHeadlessDisplay();

	// At each 'stop': how many launches (Play, Query) and playlists (Playlist) exist, so that
	// every command is seen to have done its work before its 'stop' was sent.
	std::vector<std::pair<size_t, size_t>> atStops;
	SoakApp* app = new SoakApp();
	app->atStop = [&] {
		std::string lines = ReadWholeFile(trace);
		auto playlists = std::distance(std::filesystem::directory_iterator(home.Desktop()),
			std::filesystem::directory_iterator());
		atStops.push_back({Occurrences(lines, R"("event":"launch")"), size_t(playlists)});
	};
	ConsoleCapture capture;
	std::thread loop([app] { app->Run(); });
	BWindow* window = uitest::FindWindow("Velorin");
	ASSERT_NE(nullptr, window);
	SoakWindow* soak = app->soak;
	ASSERT_EQ(kGenres, int32(soak->genre_boxes.size()));
	// Three boxes ticked, far apart in the column.
	ASSERT_TRUE(window->Lock());
	for (int k : {0, 17, kGenres - 1})
		soak->genre_boxes[size_t(k)]->SetValue(1);
	window->Unlock();

	std::atomic<bool> churning{true};
	std::thread churn([&] {
		for (int i = 0; churning; i++) {
			if (window->Lock()) {
				window->ResizeTo(195, float(80 + (i * 37) % 900));
				if (soak->scroll_bar != nullptr)
					soak->scroll_bar->SetValue(float((i * 53) % 700));
				window->Unlock();
			}
			// The zoom key, as real input through the display.
			if (i % 20 == 0)
				uitest::PressFunctionKey(window, B_F11_KEY);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});

	const uint32 kMix[] = {'play', 'list', 'quer'};
	std::vector<uint32> posted;
	for (int i = 0; i < commands; i++) {
		uint32 code = kMix[i % 3];
		BMessage command(code);
		ASSERT_EQ(B_OK, window->PostMessage(&command));
		posted.push_back(code);
	}

	auto commandsDone = [&] {
		std::vector<uint32> done = app->Done();
		return std::count_if(done.begin(), done.end(),
			[](uint32 c) { return c == 'play' || c == 'list' || c == 'quer'; });
	};
	bool finished = WaitUntil(
		[&] {
			return commandsDone() == commands
				&& app->notices.Codes().size() == size_t(2 * commands);
		},
		60 + commands / 5);
	int resizedWhileRunning = app->resizes.load();
	churning = false;
	churn.join();
	EXPECT_TRUE(finished) << commandsDone() << " of " << commands << " commands";

	// The close box: the window saves its settings and goes, and the application quits.
	soak = nullptr;
	window->PostMessage(B_QUIT_REQUESTED);
	window = nullptr;
	loop.join();
	std::string console = capture.Take();
	unsetenv("BEKIT_TRACE");

	std::vector<uint32> done = app->Done();
	done.erase(std::remove_if(done.begin(), done.end(),
				   [](uint32 c) { return c != 'play' && c != 'list' && c != 'quer'; }),
		done.end());
	EXPECT_EQ(posted, done);
	std::vector<uint32> pairs;
	for (int i = 0; i < commands; i++) {
		pairs.push_back('strt');
		pairs.push_back('stop');
	}
	EXPECT_EQ(pairs, app->notices.Codes());
	// The window really was being resized while the commands ran.
	EXPECT_GT(resizedWhileRunning, 0);

	ASSERT_EQ(size_t(commands), atStops.size());
	size_t launchedBefore = 0, listedBefore = 0;
	for (int i = 0; i < commands; i++) {
		launchedBefore += posted[size_t(i)] != 'list' ? 1 : 0;
		listedBefore += posted[size_t(i)] == 'list' ? 1 : 0;
		ASSERT_GE(atStops[size_t(i)].first, launchedBefore)
			<< "'stop' " << i << " before its launch";
		ASSERT_GE(atStops[size_t(i)].second, listedBefore)
			<< "'stop' " << i << " before its playlist";
	}

	// Each command did its whole work on the three ticked genres.
	size_t plays = size_t(std::count(posted.begin(), posted.end(), uint32('play')));
	size_t lists = size_t(std::count(posted.begin(), posted.end(), uint32('list')));
	size_t queries = size_t(std::count(posted.begin(), posted.end(), uint32('quer')));
	EXPECT_EQ(plays, Occurrences(console, Report("launch SoundPlay: ", B_OK)));
	EXPECT_EQ(queries, Occurrences(console, "Query(): ('Audio:Genre'='"));
	EXPECT_EQ(3 * (plays + lists), Occurrences(console, "Found ref: "));
	size_t playlists = 0;
	for (const auto& entry : std::filesystem::directory_iterator(home.Desktop())) {
		std::string lines = ReadWholeFile(entry.path().string());
		EXPECT_EQ(3, std::count(lines.begin(), lines.end(), '\n')) << entry.path();
		playlists++;
	}
	EXPECT_EQ(lists, playlists);
	EXPECT_EQ(0, int32(app->file_list.size()));
	BMessage saved;
	SettingsFile::Read(&saved);
	EXPECT_TRUE(saved.HasRect("winrect"));
	alarm(0);
}

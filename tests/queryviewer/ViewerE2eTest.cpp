// The viewer as a user meets it: its own process on a real X server, a double-click and the
// keyboard on its rows open files with their preferred player, the close button ends it; on
// a bare X server and under a reparenting window manager.
#include <ChildProcess.h>
#include <XvfbSession.h>

#include <Node.h>
#include <OS.h>

#include <algorithm>
#include <dirent.h>

#include "QueryLibrary.h"

namespace {

class ViewerE2eTest : public QueryLibrary, public ::testing::WithParamInterface<Desktop> {
protected:
	std::string TypedTrack(int volume, const std::string& name)
	{
		std::string path = Track(volume, name, "Rock");
		BNode node(path.c_str());
		node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "audio/x-test", 13);
		return path;
	}

	// The first argument of every recorder run, once `count` runs have recorded.
	std::vector<std::string> Opened(const std::string& records, size_t count)
	{
		std::vector<std::string> opened;
		bigtime_t deadline = system_time() + Scaled(15000000);
		while (system_time() < deadline) {
			opened.clear();
			if (DIR* d = opendir(records.c_str())) {
				while (dirent* e = readdir(d)) {
					std::string name = e->d_name;
					if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0) {
						std::string data = ReadWholeFile(records + "/" + name);
						opened.push_back(data.substr(0, data.find('\0')));
					}
				}
				closedir(d);
			}
			if (opened.size() >= count)
				break;
			snooze(20000);
		}
		return opened;
	}
};

BEKIT_ON_EVERY_DESKTOP(ViewerE2eTest);

TEST_P(ViewerE2eTest, RowsOpenByDoubleClickAndEnterAndTheWindowCloses)
{
	std::string a = TypedTrack(1, "a.mp3");
	std::string b = TypedTrack(2, "b.mp3");
	std::string query = SavedQueryFile("E2e.Query", "('Audio:Genre'='Rock')");
	std::string records = fHome.MakeDir("records");
	fHome.WriteFile("home/.local/share/applications/test-player.desktop",
		std::string("[Desktop Entry]\nType=Application\nName=Player\nExec=") + RECORDER
			+ " %F\nMimeType=audio/x-test;\nX-Bekit-Signature=application/x-vnd.test-player\n");

	XvfbSession x(fHome.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	std::string trace = fHome.Root() + "/trace.jsonl";
	ChildProcess viewer;
	ASSERT_TRUE(viewer.Start(BEKIT_BIN_DIR "/bekit-query-viewer", {query},
		{x.DisplayEnv(), "BEKIT_TRACE=" + trace, "SDL_VIDEODRIVER=x11",
			"BEKIT_RECORDER_DIR=" + records},
		fHome.Root() + "/viewer"));
	unsigned long window = x.FindWindow("E2e.Query: 2 files");
	ASSERT_NE(window, 0u) << viewer.Stderr();
	ScreenRect r;
	ASSERT_TRUE(x.WindowGeometry(window, &r));

	// The list starts just below the status line; its first row is a few pixels down.
	int rowX = r.x + 60, rowY = r.y + 30;
	ASSERT_EQ(0,
		x.RunTool({"xdotool", "mousemove", std::to_string(rowX), std::to_string(rowY), "click",
			"--repeat", "2", "--delay", "80", "1"}));
	auto opened = Opened(records, 1);
	ASSERT_EQ((std::vector<std::string>{a}), opened) << viewer.Stderr();

	ASSERT_TRUE(x.Key("Down"));
	ASSERT_TRUE(x.Key("Return"));
	opened = Opened(records, 2);
	std::sort(opened.begin(), opened.end());
	EXPECT_EQ((std::vector<std::string>{a, b}), opened);

	ASSERT_TRUE(x.SendDeleteWindow(window));
	EXPECT_EQ(0, viewer.Wait(Scaled(10000000))) << viewer.Stderr();
	// The window closes once, after both launches; the players' exits may be noted at any
	// time, before or after it.
	std::vector<std::string> lines = ReadTraceLines(trace);
	int launches = 0;
	int closed = 0;
	for (const std::string& line : lines) {
		bool launch = line.find("\"event\":\"launch\"") != std::string::npos;
		launches += launch && line.find("\"status\":0") != std::string::npos;
		if (line == R"({"event":"window","title":"E2e.Query: 2 files","state":"closed"})") {
			closed++;
		} else if (launch) {
			EXPECT_EQ(0, closed) << "a launch noted after the window closed: " << line;
		}
	}
	EXPECT_EQ(2, launches);
	EXPECT_EQ(1, closed);
}

// Copying: the rows the user selects become the primary selection, and Ctrl+C (as Alt+C,
// Command on Linux) puts their paths on the clipboard, one per line, as xclip reads them. The
// window takes no drops, and says so: no XdndAware.
TEST_P(ViewerE2eTest, SelectedRowsAreCopiedAsTheirPathsAndNoDropIsOffered)
{
	std::string a = TypedTrack(1, "a.mp3");
	std::string b = TypedTrack(1, "b.mp3");
	std::string c = TypedTrack(2, "c.mp3");
	std::string query = SavedQueryFile("Copy.Query", "('Audio:Genre'='Rock')");
	XvfbSession x(fHome.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb or its window manager did not start";
	ChildProcess viewer;
	ASSERT_TRUE(viewer.Start(BEKIT_BIN_DIR "/bekit-query-viewer", {query},
		{x.DisplayEnv(), "SDL_VIDEODRIVER=x11"}, fHome.Root() + "/viewer"));
	unsigned long window = x.FindWindow("Copy.Query: 3 files");
	ASSERT_NE(window, 0u) << viewer.Stderr();
	std::string dnd;
	x.RunTool({"xprop", "-id", std::to_string(window), "XdndAware"}, &dnd);
	EXPECT_NE(std::string::npos, dnd.find("not found")) << dnd;

	auto selection = [&](const char* which) {
		std::string text;
		if (x.RunTool({"xclip", "-o", "-selection", which}, &text) != 0)
			return std::string("<none>");
		return text;
	};
	ScreenRect r;
	ASSERT_TRUE(x.WindowGeometry(window, &r));
	// The first row starts selected, by the window: no selection of the user's yet.
	ASSERT_TRUE(x.Key("Down"));
	ASSERT_TRUE(WaitUntil([&] { return selection("primary") == b; })) << selection("primary");
	ASSERT_TRUE(x.ClickAt(r.x + 60, r.y + 30));  // the first row
	ASSERT_TRUE(WaitUntil([&] { return selection("primary") == a; })) << selection("primary");
	ASSERT_TRUE(x.Key("ctrl+c"));
	ASSERT_TRUE(WaitUntil([&] { return selection("clipboard") == a; })) << selection("clipboard");
	// Every row: select all, then Command + C.
	ASSERT_TRUE(x.Key("ctrl+a"));
	ASSERT_TRUE(x.Key("alt+c"));
	std::string all = a + "\n" + b + "\n" + c;
	ASSERT_TRUE(WaitUntil([&] { return selection("clipboard") == all; })) << selection("clipboard");
	EXPECT_EQ(all, selection("primary"));

	ASSERT_TRUE(x.SendDeleteWindow(window));
	EXPECT_EQ(0, viewer.Wait(Scaled(10000000))) << viewer.Stderr();
}

}  // namespace

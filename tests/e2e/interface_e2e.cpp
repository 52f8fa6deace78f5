// The interface kit on a real X server: a sample window clicked by real X events at
// screen coordinates, its messages received in order, closed as a desktop closes it; on a
// bare X server and under a reparenting window manager.
#include <ChildProcess.h>
#include <XvfbSession.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <OS.h>

#include <algorithm>

namespace {

bool WaitForOutput(ChildProcess& process, const std::string& text)
{
	return WaitUntil([&] { return process.Stdout().find(text) != std::string::npos; });
}

class InterfaceE2e : public ::testing::TestWithParam<Desktop> {};

BEKIT_ON_EVERY_DESKTOP(InterfaceE2e);

TEST_P(InterfaceE2e, RealClicksReachTheSampleWindowInOrder)
{
	TempHome home;
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
	std::string trace = home.Root() + "/trace.jsonl";
	ChildProcess sample;
	ASSERT_TRUE(sample.Start(BEKIT_BIN_DIR "/bekit-ui-sample", {},
		{x.DisplayEnv(), "BEKIT_TRACE=" + trace, "SDL_VIDEODRIVER=x11"}, home.Root() + "/sample"));

	unsigned long window = x.FindWindow("Kit Sample");
	ASSERT_NE(window, 0u) << sample.Stderr();
	ScreenRect r;
	ASSERT_TRUE(x.WindowGeometry(window, &r));
	// With or without a frame around it, the content stands exactly where it was built.
	EXPECT_EQ(r.x, 100);
	EXPECT_EQ(r.y, 100);
	EXPECT_EQ(r.width, 240);
	EXPECT_EQ(r.height, 120);

	ASSERT_TRUE(x.ClickAt(r.x + 20, r.y + 20));  // the check box
	ASSERT_TRUE(WaitForOutput(sample, "got 'tick' value=1\n"));
	ASSERT_TRUE(x.ClickAt(r.x + 175, r.y + 22));  // the button
	ASSERT_TRUE(WaitForOutput(sample, "got 'pres'\n"));
	ASSERT_TRUE(x.Screenshot(home.Root() + "/clicked.png"));

	// The menu field pops up below itself; its first item lies just under the field.
	ScreenRect below{r.x + 60, r.y + 75, 60, 40};
	std::vector<uint32> closed = x.Grab(below);
	ASSERT_TRUE(x.ClickAt(r.x + 100, r.y + 61));
	ASSERT_TRUE(WaitUntil([&] { return x.Grab(below) != closed; })) << "the menu did not open";
	ASSERT_TRUE(x.Screenshot(home.Root() + "/menu-open.png"));
	ASSERT_TRUE(x.ClickAt(r.x + 100, r.y + 84));
	ASSERT_TRUE(WaitForOutput(sample, "got 'one '\n"));
	ASSERT_TRUE(WaitUntil([&] { return x.Grab(below) == closed; })) << "the menu did not close";

	// And by keyboard: open it, two down from the marked "One", Enter.
	ASSERT_TRUE(x.ClickAt(r.x + 100, r.y + 61));
	ASSERT_TRUE(WaitUntil([&] { return x.Grab(below) != closed; })) << "the menu did not open";
	ASSERT_TRUE(x.Key("Down"));
	ASSERT_TRUE(x.Key("Down"));
	ASSERT_TRUE(x.Key("Return"));
	ASSERT_TRUE(WaitForOutput(sample, "got 'thre'\n"));
	EXPECT_EQ(sample.Stdout(), "got 'tick' value=1\ngot 'pres'\ngot 'one '\ngot 'thre'\n");

	// Enter presses the default button.
	ASSERT_TRUE(x.Key("Return"));
	ASSERT_TRUE(WaitForOutput(sample, "got 'thre'\ngot 'pres'\n"));

	ASSERT_TRUE(x.SendDeleteWindow(window));
	EXPECT_EQ(sample.Wait(Scaled(10000000)), 0) << sample.Stderr();
	std::vector<std::string> lines = ReadTraceLines(trace);
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines.front(), R"({"event":"window","title":"Kit Sample","state":"shown"})");
	// The first frame on the X server, once, however often the window drew afterwards.
	std::string drawn = R"({"event":"window","title":"Kit Sample","state":"drawn"})";
	EXPECT_EQ(std::count(lines.begin(), lines.end(), drawn), 1);
	EXPECT_EQ(lines.at(1), drawn);
	EXPECT_EQ(lines.back(), R"({"event":"window","title":"Kit Sample","state":"closed"})");
}

TEST_P(InterfaceE2e, AHostWindowDestroyedFromOutsideIsAClose)
{
	TempHome home;
	XvfbSession x(home.Root(), 1024, 768, GetParam());
	ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
	std::string trace = home.Root() + "/trace.jsonl";
	ChildProcess sample;
	ASSERT_TRUE(sample.Start(BEKIT_BIN_DIR "/bekit-ui-sample", {},
		{x.DisplayEnv(), "BEKIT_TRACE=" + trace, "SDL_VIDEODRIVER=x11"}, home.Root() + "/sample"));
	unsigned long window = x.FindWindow("Kit Sample");
	ASSERT_NE(window, 0u) << sample.Stderr();
	// Destroys the X window under the program's feet, which Xlib would end the process for.
	ASSERT_EQ(x.RunTool({"xdotool", "windowclose", std::to_string(window)}), 0);
	EXPECT_EQ(sample.Wait(Scaled(10000000)), 0) << sample.Stderr();
	std::vector<std::string> lines = ReadTraceLines(trace);
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.back(), R"({"event":"window","title":"Kit Sample","state":"closed"})");
}

}  // namespace

// Windows on the headless display: lifecycle across threads, sizing, trace, screenshots.
#include "KitFixture.h"

#include <AppDefs.h>
#include <CheckBox.h>
#include <Looper.h>
#include <View.h>
#include <Window.h>

#include "LooperInspector.h"

#include <TestInput.h>
#include <UiTest.h>

#include "DisplayServer.h"
#include "KitInspector.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace bekit::uitest;

namespace {

// Runs real windows on their own threads and checks them from the test's thread. A test usually
// opens a window, changes it under its lock or posts to it, waits until it is idle, and then
// compares its state with what its hooks recorded. The wait has to come before the comparison,
// because hooks run on the window's thread after the call that caused them. Windows opened through
// the fixture are left to it, while those a test shows itself are also quit by that test. Lines
// splits the trace file for comparison, and gives an empty list when the file cannot be opened.
std::vector<std::string> Lines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

class WindowTest : public KitTest {};

TEST_F(WindowTest, QuitFromAnotherThreadWithTheLockHeldDeletesTheWindow)
{
	// The counter is shared by all RecordingWindows in the process, so only its growth counts.
	int before = RecordingWindow::sDeleted.load();
	RecordingWindow* window = new RecordingWindow();
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	// Taken now, since the window object is gone once Quit returns.
	int32 id = window->bekit_Id();
	ASSERT_TRUE(window->Lock());
	// Quit from another thread returns only after the window is deleted, so the count is read
	// without waiting. There is no Unlock, as no window is left to unlock.
	window->Quit();
	EXPECT_EQ(RecordingWindow::sDeleted.load(), before + 1);
	EXPECT_EQ(bekit::LooperInspector::LockLooper(id), nullptr);
}

TEST_F(WindowTest, FrameResizedFollowsResizeToOnTheWindowThreadAndLimitsClamp)
{
	Open(new RecordingWindow(BRect(100, 100, 294, 579)));
	// The window is 194 wide and 479 high here. One lock spans all three size changes, so the
	// bounds can be checked before the window's thread gets its turn.
	ASSERT_TRUE(fWindow->Lock());
	thread_id windowThread = fWindow->Thread();
	fWindow->SetSizeLimits(195, 195, 160, 660);
	fWindow->ResizeTo(195, 300);
	fWindow->ResizeTo(195, 900);  // above the maximum
	EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, 195, 660));
	fWindow->Unlock();
	Idle();
	std::vector<BPoint> sizes = fWindow->Resizes();
	// Each change is reported separately, even though all were made before the first report could
	// be handled.
	ASSERT_EQ(sizes.size(), 3u);
	EXPECT_EQ(sizes[0], BPoint(195, 479));  // the limits clamped the width at once
	EXPECT_EQ(sizes[1], BPoint(195, 300));
	EXPECT_EQ(sizes[2], BPoint(195, 660));
	EXPECT_EQ(fWindow->Frame().LeftTop(), BPoint(100, 100));
	for (thread_id thread : fWindow->ResizeThreads())
		EXPECT_EQ(thread, windowThread);
}

TEST_F(WindowTest, ResizingByTheDesktopIsClampedAndTheChildrenFollow)
{
	RecordingWindow* window = Open(new RecordingWindow(BRect(100, 100, 299, 299)));
	BView* strip = new BView(BRect(0, 150, 199, 199), "strip", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, 0);
	Add(strip);
	ASSERT_TRUE(window->Lock());
	window->SetSizeLimits(100, 400, 100, 300);
	int32 host = bekit::KitInspector::Host(window);
	window->Unlock();
	Idle();
	// The display counts pixels while a BRect's width is right minus left: 251 pixels give a right
	// edge of 250. The height of 1000 is cut to the limit of 300.
	InjectResize(host, 251, 1000);
	Idle();
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 300));
	// The bottom edge went from 199 to 300, so the strip moves down by 101, from 150 to 251.
	EXPECT_EQ(strip->Frame(), BRect(0, 251, 199, 300));
	window->Unlock();
	std::vector<BPoint> sizes = window->Resizes();
	ASSERT_FALSE(sizes.empty());
	// Only the last report is fixed; how many come before it is left open.
	EXPECT_EQ(sizes.back(), BPoint(250, 300));
}

class ZoomWindow : public RecordingWindow {
public:
	explicit ZoomWindow(uint32 flags) : RecordingWindow(BRect(100, 100, 299, 249), "Zoom", flags) {}
	void Zoom(BPoint origin, float width, float height) override
	{
		// Width and height are spans between edges, so the sum gives the inclusive corner and
		// compares directly with a screen frame.
		proposals.push_back(BRect(origin.x, origin.y, origin.x + width, origin.y + height));
		// Like a program that only fits its height.
		ResizeTo(Bounds().Width(), 300);
	}
	// Filled on the window's thread, so tests read it under the window's lock.
	std::vector<BRect> proposals;
};

TEST_F(WindowTest, TheZoomControlAndF11ProposeTheUsableScreen)
{
	ZoomWindow* window = new ZoomWindow(0);
	Open(window);
	window->PostMessage(B_ZOOM);  // what the desktop's maximize button becomes
	ASSERT_TRUE(PressFunctionKey(window, B_F11_KEY));
	Idle();
	BRect usable = bekit::DisplayServer::Get().UsableFrame();
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->proposals, (std::vector<BRect>{usable, usable}));
	// The height rule wins over the proposal: 100 + 300 = 400, with the origin and width as they
	// were.
	EXPECT_EQ(window->Frame(), BRect(100, 100, 299, 400));
	window->Unlock();
	std::vector<BPoint> sizes = window->Resizes();
	ASSERT_EQ(sizes.size(), 1u);  // the second zoom changed nothing
	EXPECT_EQ(sizes[0], BPoint(199, 300));
}

TEST_F(WindowTest, TheDefaultZoomTakesTheProposalAndNotZoomableIgnoresIt)
{
	RecordingWindow* window = Open(new RecordingWindow());
	window->PostMessage(B_ZOOM);
	Idle();
	BRect usable = bekit::DisplayServer::Get().UsableFrame();
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Frame(), usable);
	window->Unlock();

	ZoomWindow* fixed = new ZoomWindow(B_NOT_ZOOMABLE);
	fixed->Show();
	fixed->PostMessage(B_ZOOM);
	ASSERT_TRUE(PressFunctionKey(fixed, B_F11_KEY));
	// Both requests must have been handled before the list is checked, or it would be empty just
	// because nothing had arrived yet.
	ASSERT_TRUE(WaitIdle(fixed));
	ASSERT_TRUE(fixed->Lock());
	EXPECT_TRUE(fixed->proposals.empty());
	fixed->Quit();
}

TEST_F(WindowTest, ShowFirstFrameAndCloseAreTracedAndTheCloseButtonAsksTheWindow)
{
	std::string trace = fHome.Root() + "/trace.jsonl";
	// Set before the window exists, so that its first event is already traced.
	setenv("BEKIT_TRACE", trace.c_str(), 1);
	int before = RecordingWindow::sDeleted.load();
	RecordingWindow* window = new RecordingWindow(BRect(10, 10, 109, 109), "Traced \"one\"");
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	// Later frames, and the window hidden and shown again, are not a first frame.
	for (int i = 0; i < 3; i++) {
		// Redrawing by hand needs the lock. The passes cover a plain redraw, a redraw followed by
		// hiding, and a redraw while hidden followed by showing.
		ASSERT_TRUE(window->Lock());
		window->bekit_RedrawAll();
		if (i == 1)
			window->Hide();
		if (i == 2)
			window->Show();
		window->Unlock();
		ASSERT_TRUE(WaitIdle(window));
	}
	// What the desktop's close button sends.
	window->PostMessage(B_QUIT_REQUESTED);
	// The window deletes itself on its own thread, so from here on only the static counter may be
	// read, not the window.
	EXPECT_TRUE(WaitFor([&] { return RecordingWindow::sDeleted.load() == before + 1; }));
	unsetenv("BEKIT_TRACE");
	std::vector<std::string> lines = Lines(trace);
	// One line for each state: the extra redraws and the second Show add none.
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0], R"({"event":"window","title":"Traced \"one\"","state":"shown"})");
	EXPECT_EQ(lines[1], R"({"event":"window","title":"Traced \"one\"","state":"drawn"})");
	EXPECT_EQ(lines[2], R"({"event":"window","title":"Traced \"one\"","state":"closed"})");
}

TEST_F(WindowTest, ScreenshotIsAPngOfWhatTheWindowShows)
{
	RecordingWindow* window = Open(new RecordingWindow(BRect(0, 0, 39, 29)));
	BView* red = new BView(BRect(10, 5, 19, 14), "red", B_FOLLOW_NONE, B_WILL_DRAW);
	red->SetViewColor(255, 0, 0);
	Add(red);
	std::string path = fHome.Root() + "/shot.png";
	ASSERT_EQ(Screenshot(window, path.c_str()), B_OK);
	std::string png = ReadWholeFile(path);
	// The signature takes 8 bytes and the IHDR chunk 25, so everything read at fixed offsets below
	// is in range.
	ASSERT_GT(png.size(), 33u);
	EXPECT_EQ(png.substr(1, 3), "PNG");
	// Each byte goes through uint8 first; a negative char would otherwise spread its sign into the
	// higher bits.
	auto be32 = [&](size_t at) {
		return (uint32(uint8(png[at])) << 24) | (uint32(uint8(png[at + 1])) << 16)
			| (uint32(uint8(png[at + 2])) << 8) | uint32(uint8(png[at + 3]));
	};
	// Width and height follow the signature (8), the chunk length (4) and the chunk name (4).
	// Edges 0 to 39 and 0 to 29 make 40 by 30 pixels.
	EXPECT_EQ(be32(16), 40u);
	EXPECT_EQ(be32(20), 30u);
	// Stored deflate blocks: the image data is readable in place. Row y starts after its
	// filter byte; one stored block holds this small image.
	size_t idat = png.find("IDAT");
	ASSERT_NE(idat, std::string::npos);
	// Skips the chunk name (4), the zlib header (2) and the stored block's header (5).
	size_t data = idat + 4 + 2 + 5;
	auto pixel = [&](int x, int y) {
		// A row is 40 * 3 + 1 = 121 bytes, so pixel (12, 8) lies 8 * 121 + 1 + 36 = 1005 bytes
		// into the data.
		size_t at = data + size_t(y) * (40 * 3 + 1) + 1 + size_t(x) * 3;
		return std::vector<int>{uint8(png[at]), uint8(png[at + 1]), uint8(png[at + 2])};
	};
	EXPECT_EQ(pixel(12, 8), (std::vector<int>{255, 0, 0}));
	EXPECT_EQ(pixel(2, 2), (std::vector<int>{216, 216, 216}));
	// The red view's right edge, 19, is inclusive, so 20 is the first column of background.
	EXPECT_EQ(pixel(20, 8), (std::vector<int>{216, 216, 216}));
}

TEST_F(WindowTest, ActivationReachesTheHookAndMessagesKeepTheirOrder)
{
	RecordingWindow* window = Open(new RecordingWindow());
	// Activation arrives in its own time, so it is polled for rather than expected as soon as the
	// window is open.
	EXPECT_TRUE(WaitFor([&] { return !window->Activations().empty(); }));
	EXPECT_TRUE(window->Activations().front());
	for (uint32 code : {'one ', 'two ', 'thre'})
		window->PostMessage(code);
	Idle();
	EXPECT_EQ(window->Codes(), (std::vector<uint32>{'one ', 'two ', 'thre'}));
	for (const Recorded& r : window->Messages())
		EXPECT_EQ(r.thread, window->Thread());
}

// A looper that answers each 'next' by posting another until it has counted to five.
class ChainLooper : public BLooper {
public:
	ChainLooper() : BLooper("chain") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'next')
			return BLooper::MessageReceived(message);
		// The queue is empty during this pause though more is to come, so a wait that looked only
		// at the queue would end too early.
		snooze(2000);
		// The first message comes from outside and the first four handled each post one more,
		// which makes five.
		if (++count < 5)
			PostMessage('next');
	}
	// Atomic because the test reads it from its own thread without the looper's lock.
	std::atomic<int> count{0};
};

TEST_F(WindowTest, WaitIdleWaitsForWhatHandlersPostInTurn)
{
	ChainLooper* looper = new ChainLooper();
	looper->Run();
	looper->PostMessage('next');
	ASSERT_TRUE(WaitIdle(looper));
	EXPECT_EQ(looper->count.load(), 5);

	// The same for a window, whose clicks come through the display first.
	RecordingWindow* window = Open(new RecordingWindow());
	int posted = 0;
	window->onMessage = [&](BMessage* message) {
		// The counter reaches 4 on the fourth message, which posts nothing: one message from the
		// test and three from the handler.
		if (message->what == 'hop ' && ++posted < 4)
			window->PostMessage('hop ');
	};
	window->PostMessage('hop ');
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(window->Codes().size(), 4u);
	// The fixture was never given this looper, so the test ends it here, under its lock.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}  // namespace

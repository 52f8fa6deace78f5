// Alerts: Go on an application thread and on a window thread, answered by real mouse and
// keyboard input; the trace line; text wrapping.
#include "KitFixture.h"

#include <Alert.h>
#include <AlertTracker.h>
#include <Button.h>
#include <Looper.h>

#include "AlertView.h"
#include "DisplayServer.h"
#include "KitInspector.h"
#include "LooperInspector.h"

#include <UiTest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace bekit::uitest;

namespace {

// Drives alerts from a second thread, since Go blocks its caller until the alert is answered.
// Either the test's thread waits in Go while a helper thread clicks or types, or a window's thread
// waits there while the test acts. OpenAlert is where the two sides meet: it returns once the
// alert is up. Go answers with the button's index from 0, or -1 when the calling window is quit.
// The alerts are not deleted here, because Go disposes of them. The last test opens no alert and
// only checks how text is wrapped.
class AlertTest : public KitTest {};

// The open alert's window, waiting for it.
BWindow* OpenAlert()
{
	// A negative id means that no alert opened within the timeout.
	int32 id = bekit::uitest::AlertTracker::WaitForOpen(kDefaultTimeout);
	if (id < 0)
		return nullptr;
	BLooper* looper = bekit::LooperInspector::LockLooper(id);
	if (looper == nullptr)
		return nullptr;
	// The lock is held only for the lookup. Callers lock again before touching the window, and the
	// pointer is good only while the alert is unanswered.
	looper->Unlock();
	return static_cast<BWindow*>(looper);
}

TEST_F(AlertTest, GoOnAnApplicationThreadAnswersTheClickedButtonAndTracesIt)
{
	std::string trace = fHome.Root() + "/trace.jsonl";
	// Set before the helper thread starts and unset after it is joined, so the environment does
	// not change while that thread runs.
	setenv("BEKIT_TRACE", trace.c_str(), 1);
	std::string text;
	// Started before Go, which would otherwise block with nobody to answer. The text it writes is
	// read only after the join.
	std::thread user([&] {
		text = FindAlertText();
		EXPECT_TRUE(AnswerAlert(1));
	});
	BAlert* alert = new BAlert("", "Line one\nLine \"two\"", "Cancel", "Save", "Discard",
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	int32 answer = alert->Go();
	user.join();
	unsetenv("BEKIT_TRACE");
	EXPECT_EQ(answer, 1);
	EXPECT_EQ(text, "Line one\nLine \"two\"");
	// The whole file is compared, so exactly two lines may be written, with the line break and the
	// quotes escaped. Type 3 is B_WARNING_ALERT.
	EXPECT_EQ(ReadWholeFile(trace),
		"{\"event\":\"alert-shown\",\"text\":\"Line one\\nLine \\\"two\\\"\"}\n"
		"{\"event\":\"alert\",\"type\":3,\"text\":\"Line one\\nLine \\\"two\\\"\","
		"\"buttons\":[\"Cancel\",\"Save\",\"Discard\"],\"answer\":1}\n");
}

struct KeyCase {
	const char* what;
	std::vector<int32> keys;
	// Index of the button Go must return: 0 for One, 1 for Two, 2 for Three.
	int32 expected;
};

TEST_F(AlertTest, TheKeyboardAnswersEnterForTheLastButtonTabAndSpaceForAnother)
{
	const KeyCase cases[] = {
		{"Enter presses the last button", {B_ENTER}, 2},
		{"Tab to the first button, Space presses it", {B_TAB, B_SPACE}, 0},
		{"Tab twice, Space", {B_TAB, B_TAB, B_SPACE}, 1},
		{"a focused button does not take Enter from the last", {B_TAB, B_ENTER}, 2},
	};
	for (const KeyCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::thread user([&] {
			BWindow* alert = OpenAlert();
			ASSERT_NE(alert, nullptr);
			// For Tab, Tab, Space the focus goes to One, then Two, and Space presses Two, giving
			// 1.
			for (int32 key : c.keys)
				PressKey(alert, key);
		});
		int32 answer = (new BAlert("", "Choose", "One", "Two", "Three"))->Go();
		user.join();
		EXPECT_EQ(answer, c.expected);
		// The tracker forgets an answered alert.
		EXPECT_LT(bekit::uitest::AlertTracker::WaitForOpen(0), 0);
	}
}

TEST_F(AlertTest, GoOnAWindowThreadKeepsTheWindowDrawingAndHandlesTheRestAfterwards)
{
	RecordingWindow* window = Open(new RecordingWindow(BRect(200, 150, 599, 449)));
	// Starts at a value no button has, so the 0 awaited below can only come from Go. Atomic
	// because the window's thread writes it and the test's thread reads it.
	std::atomic<int32> answer{-5};
	window->onMessage = [&](BMessage* message) {
		if (message->what == 'alrt')
			answer = (new BAlert("", "Velorin could not find any genres.", "Ok", nullptr, nullptr,
						  B_WIDTH_AS_USUAL, B_STOP_ALERT))
						 ->Go();
	};
	window->PostMessage('alrt');
	BWindow* alert = OpenAlert();
	ASSERT_NE(alert, nullptr);
	// Posted while the window's thread sits in Go; it must stay queued until the alert is
	// answered.
	window->PostMessage('aftr');
	// The waiting window still draws: a colour changed from another thread shows.
	ASSERT_TRUE(window->Lock());
	BView* patch = new BView(BRect(5, 5, 24, 24), "patch", B_FOLLOW_NONE, B_WILL_DRAW);
	patch->SetViewColor(255, 0, 0);
	window->AddChild(patch);
	int32 host = bekit::KitInspector::Host(window);
	window->Unlock();
	EXPECT_TRUE(WaitIdle(window));
	bekit::DisplayServer::Get().Sync();
	bekit::testhook::Frame frame;
	ASSERT_TRUE(bekit::DisplayServer::Get().Snapshot(host, &frame));
	// Pixel (10, 10) lies inside the patch, which covers 5 to 24 both ways; the value is opaque
	// red.
	EXPECT_EQ(frame.pixels[size_t(10) * size_t(frame.width) + 10], 0xffff0000u);
	// Not even 'alrt' is recorded yet, as its handler is still waiting in Go.
	EXPECT_TRUE(window->Codes().empty());
	ASSERT_TRUE(WaitIdle(alert));
	ASSERT_TRUE(alert->Lock());
	BRect a = alert->Frame();
	alert->Unlock();
	// Centred on the window that called it.
	EXPECT_NEAR((a.left + a.right) / 2, 399.5, 1);
	// The window spans 200 to 599 and 150 to 449, so its centre is (399.5, 299.5); the tolerance
	// of 1 allows for whole pixels.
	EXPECT_NEAR((a.top + a.bottom) / 2, 299.5, 1);
	ASSERT_TRUE(AnswerAlert(0));
	EXPECT_TRUE(WaitFor([&] { return answer.load() == 0; }));
	Idle();
	EXPECT_EQ(window->Codes(), (std::vector<uint32>{'alrt', 'aftr'}));
}

TEST_F(AlertTest, AWindowQuitFromAnotherThreadWhileItWaitsInGoTakesItsAlertAlong)
{
	int before = RecordingWindow::sDeleted.load();
	RecordingWindow* window = new RecordingWindow(BRect(200, 150, 599, 449));
	std::atomic<int32> answer{-5};
	window->onMessage = [&](BMessage* message) {
		if (message->what == 'alrt')
			answer = (new BAlert("", "Waiting", "Ok"))->Go();
	};
	window->Show();
	window->PostMessage('alrt');
	ASSERT_NE(OpenAlert(), nullptr);
	// Quit must be called with the window locked, and the lock can be had although the window's
	// thread is inside Go.
	ASSERT_TRUE(window->Lock());
	window->Quit();
	// Checked without waiting: by the time Quit returns, the window is deleted and Go has given
	// -1. The pointer must not be used from here on.
	EXPECT_EQ(RecordingWindow::sDeleted.load(), before + 1);
	EXPECT_EQ(answer.load(), -1);
	EXPECT_TRUE(WaitFor([] { return bekit::uitest::AlertTracker::WaitForOpen(0) < 0; }));
}

TEST_F(AlertTest, WhileAnAlertIsUpOtherWindowsTakeNoInput)
{
	RecordingWindow* window = Open(new RecordingWindow());
	Add(new BButton(BRect(10, 10, 80, 30), "button", "Play", new BMessage('play')));
	std::thread user([&] {
		ASSERT_NE(OpenAlert(), nullptr);
		Click(window, "button");
		// Lets the window deal with the click while the alert is still up; answered sooner, the
		// click might be handled after the alert had gone.
		WaitIdle(window);
		AnswerAlert(0);
	});
	EXPECT_EQ((new BAlert("", "Modal", "Ok"))->Go(), 0);
	user.join();
	EXPECT_TRUE(window->Codes().empty());
	// Once it is gone the same click works.
	ASSERT_TRUE(Click(window, "button"));
	Idle();
	EXPECT_EQ(window->Codes(), (std::vector<uint32>{'play'}));
}

TEST(AlertText, LineBreaksAreKeptAndLongLinesWrapped)
{
	BView measure(BRect(0, 0, 1, 1), nullptr, 0, 0);
	float w = measure.StringWidth("Make sure you've");
	// The width leaves one unit beyond "Make sure you've", so "got" has to move to the next line.
	// The empty line between the two breaks is kept.
	std::vector<std::string> lines =
		bekit::AlertView::WrapText(measure, "Cure:\n\nMake sure you've got a couple\nx", w + 1);
	EXPECT_EQ(lines,
		(std::vector<std::string>{"Cure:", "", "Make sure you've", "got a couple", "x"}));
	// A word wider than the line is broken rather than left to overflow.
	std::vector<std::string> broken =
		bekit::AlertView::WrapText(measure, "abcdefghijklmnop", measure.StringWidth("abcde"));
	// Sixteen letters at the width of the first five need at least three pieces here.
	ASSERT_GT(broken.size(), 2u);
	for (const std::string& line : broken)
		EXPECT_LE(measure.StringWidth(line.c_str()), measure.StringWidth("abcde"));
}

}  // namespace

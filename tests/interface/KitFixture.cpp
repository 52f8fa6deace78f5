/*
 * Shows test windows on the headless display and logs what reaches them. The window's hooks append
 * messages, resizes and activations under one mutex, and the getters return copies under that same
 * mutex, so a test can read while the window's thread writes. A test opens a window, adds views,
 * waits until it is idle, then compares the logs or the pixels; teardown quits the window.
 */
#include "KitFixture.h"

#include <UiTest.h>

#include "DisplayServer.h"
#include "KitInspector.h"

std::atomic<int> RecordingWindow::sDeleted{0};

RecordingWindow::RecordingWindow(BRect frame, const char* title, uint32 flags)
	: BWindow(frame, title, B_TITLED_WINDOW, flags)
{}

RecordingWindow::~RecordingWindow()
{
	sDeleted++;
}

void RecordingWindow::MessageReceived(BMessage* message)
{
	// Called before fLock is taken, so the callback may itself call Codes() or Messages(): the
	// mutex is not recursive and would deadlock.
	if (onMessage)
		onMessage(message);
	std::lock_guard<std::mutex> guard(fLock);
	fMessages.push_back({*message, find_thread(nullptr)});
}

void RecordingWindow::FrameResized(float width, float height)
{
	std::lock_guard<std::mutex> guard(fLock);
	fResizes.push_back(BPoint(width, height));
	fResizeThreads.push_back(find_thread(nullptr));
}

std::vector<thread_id> RecordingWindow::ResizeThreads()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fResizeThreads;
}

void RecordingWindow::WindowActivated(bool active)
{
	std::lock_guard<std::mutex> guard(fLock);
	fActivations.push_back(active);
}

std::vector<Recorded> RecordingWindow::Messages()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fMessages;
}

std::vector<uint32> RecordingWindow::Codes()
{
	std::lock_guard<std::mutex> guard(fLock);
	std::vector<uint32> codes;
	for (const Recorded& r : fMessages)
		codes.push_back(r.message.what);
	return codes;
}

std::vector<BPoint> RecordingWindow::Resizes()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fResizes;
}

std::vector<bool> RecordingWindow::Activations()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fActivations;
}

void KitTest::SetUp()
{
	bekit::uitest::UseHeadlessDisplay();
}

void KitTest::TearDown()
{
	// Quit() needs the window locked and ends it, so no Unlock() follows and the pointer is
	// dropped.
	if (fWindow != nullptr && fWindow->Lock())
		fWindow->Quit();
	fWindow = nullptr;
}

RecordingWindow* KitTest::Open(RecordingWindow* window)
{
	fWindow = window;
	window->Show();
	EXPECT_TRUE(bekit::uitest::WaitIdle(window));
	return window;
}

void KitTest::Add(BView* view)
{
	ASSERT_TRUE(fWindow->Lock());
	fWindow->AddChild(view);
	fWindow->Unlock();
}

void KitTest::Idle()
{
	EXPECT_TRUE(bekit::uitest::WaitIdle(fWindow));
}

std::vector<uint32> Pixels(BWindow* window, BRect area)
{
	bekit::testhook::Frame frame;
	std::vector<uint32> part;
	window->Lock();
	window->bekit_RedrawAll();
	int32 host = bekit::KitInspector::Host(window);
	window->Unlock();
	bekit::DisplayServer::Get().Sync();
	if (!bekit::DisplayServer::Get().Snapshot(host, &frame))
		return part;
	// Both edges count: BRect(0, 0, 9, 4) gives 10 x 5 = 50 pixels.
	for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
		for (int32 x = int32(area.left); x <= int32(area.right); x++)
			part.push_back(frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]);
	}
	return part;
}

bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	// The condition is tested before the clock, so even a zero timeout tries it once.
	while (!condition()) {
		if (system_time() > deadline)
			return false;
		snooze(2000);
	}
	return true;
}

// A window that records what reaches its hooks, and a fixture that shows it headlessly.
#pragma once

#include <Message.h>
#include <OS.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <TempHome.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct Recorded {
	BMessage message;
	thread_id thread;
};

class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame = BRect(100, 100, 299, 249),
		const char* title = "Kit test", uint32 flags = 0);
	~RecordingWindow() override;

	void MessageReceived(BMessage* message) override;
	void FrameResized(float width, float height) override;
	void WindowActivated(bool active) override;

	std::vector<Recorded> Messages();
	std::vector<uint32> Codes();
	std::vector<BPoint> Resizes();
	// The threads FrameResized ran on.
	std::vector<thread_id> ResizeThreads();
	std::vector<bool> Activations();

	// Runs on the window's thread for every message received, before it is recorded.
	std::function<void(BMessage*)> onMessage;
	static std::atomic<int> sDeleted;

private:
	std::mutex fLock;
	std::vector<Recorded> fMessages;
	std::vector<BPoint> fResizes;
	std::vector<thread_id> fResizeThreads;
	std::vector<bool> fActivations;
};

class KitTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Shows `window` (which the fixture quits at the end) and waits until it is drawn.
	RecordingWindow* Open(RecordingWindow* window);
	// Adds a view under the window's lock.
	void Add(BView* view);
	void Idle();

	TempHome fHome;
	RecordingWindow* fWindow = nullptr;
};

// The window's pixels in a rectangle of window coordinates, row by row, as the display has
// them after a full redraw; empty when it has none.
std::vector<uint32> Pixels(BWindow* window, BRect area);

// Waits for `condition`, polling; false after `timeout` microseconds.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 5000000);

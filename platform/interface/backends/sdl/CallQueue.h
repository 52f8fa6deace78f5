// Calls handed to the display thread: SDL wants its window calls made on the thread that
// pumps its events, so other threads queue them here, wake that thread and wait.
//
// Threads: Call() from any thread (run at once on the display thread itself); RunQueued()
// on the display thread only.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bekit {

class CallQueue {
public:
	// `wake` makes the display thread look at the queue soon; it is called without the
	// queue's lock held.
	explicit CallQueue(std::function<void()> wake) : fWake(std::move(wake)) {}

	// The calling thread becomes the display thread.
	void BindToThisThread() { fThread = std::this_thread::get_id(); }

	// Runs `call` on the display thread and returns once it has.
	void Call(const std::function<void()>& call);
	// Runs every queued call, including those queued while it runs.
	void RunQueued();

private:
	std::function<void()> fWake;
	std::thread::id fThread;
	std::mutex fLock;
	std::deque<std::function<void()>> fCalls;
};

}  // namespace bekit

// A probe that test support posts to a window: the window answers it when it gets to it,
// reporting how many messages were still queued behind it.
#pragma once

#include <SupportDefs.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bekit {

class IdleProbe {
public:
	void Answer(int32 queued, bool settled)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fQueued = queued;
		fSettled = settled;
		fAnswered = true;
		fCondition.notify_all();
	}

	// False on timeout (microseconds).
	bool Wait(bigtime_t timeout)
	{
		std::unique_lock<std::mutex> guard(fLock);
		return fCondition.wait_for(guard, std::chrono::microseconds(timeout), [this] { return fAnswered; });
	}

	int32 Queued() const { return fQueued; }
	bool Settled() const { return fSettled; }

private:
	std::mutex fLock;
	std::condition_variable fCondition;
	bool fAnswered = false;
	int32 fQueued = 0;
	bool fSettled = true;
};

}  // namespace bekit

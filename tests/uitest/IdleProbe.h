// The probe test support posts to a window to learn whether it has settled: the window
// answers it when it gets to it, reporting how many messages were still queued behind it.
#pragma once

#include <SupportDefs.h>

#include "WindowProbe.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bekit::uitest {

class IdleProbe : public testhook::WindowProbe {
public:
	void Answer(int32 queued, bool settled) override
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
		return fCondition.wait_for(guard, std::chrono::microseconds(timeout),
			[this] { return fAnswered; });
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

}  // namespace bekit::uitest

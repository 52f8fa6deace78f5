/*
 * Runs calls on one owning thread; callers on other threads wait until theirs has finished.
 */
#include "CallQueue.h"

#include <future>

namespace bekit {

void CallQueue::Call(const std::function<void()>& call)
{
	if (std::this_thread::get_id() == fThread) {
		call();
		return;
	}
	std::promise<void> done;
	auto future = done.get_future();
	{
		std::lock_guard<std::mutex> guard(fLock);
		fCalls.push_back([&]() {
			call();
			done.set_value();
		});
	}
	fWake();
	future.wait();
}

void CallQueue::RunQueued()
{
	for (;;) {
		std::function<void()> call;
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fCalls.empty())
				return;
			call = std::move(fCalls.front());
			fCalls.pop_front();
		}
		// The lock is released first, so other threads can queue calls while this one runs.
		call();
	}
}

}  // namespace bekit

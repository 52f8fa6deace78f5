// A recursive mutex that knows whether the calling thread holds it, so that code which
// needs it held can assert so (BEKIT_ASSERT(mutex.HeldByCurrentThread())) rather than say
// it in a comment.
//
// Threads: lock, try_lock and unlock as std::recursive_mutex (it meets Lockable, so
// std::lock_guard and std::unique_lock take it). HeldByCurrentThread may be called from
// any thread and is exact for the caller: only the owning thread ever stores its own id.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace bekit {

class OwnedMutex {
public:
	void lock()
	{
		fMutex.lock();
		Acquired();
	}
	bool try_lock()
	{
		if (!fMutex.try_lock())
			return false;
		Acquired();
		return true;
	}
	void unlock()
	{
		if (--fDepth == 0)
			fOwner.store(std::thread::id(), std::memory_order_relaxed);
		fMutex.unlock();
	}
	bool HeldByCurrentThread() const
	{
		return fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
	}

private:
	void Acquired()
	{
		if (fDepth++ == 0)
			fOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
	}

	std::recursive_mutex fMutex;
	std::atomic<std::thread::id> fOwner{};
	int fDepth = 0;  // only the owner touches it
};

}  // namespace bekit

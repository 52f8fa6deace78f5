/*
 * Keeps a queue of owned messages and a recursive lock owned by a thread, both guarded by one
 * mutex, with one condition variable for queue changes and one for the lock coming free. Post
 * appends and Next takes from the front; a Next that gives up the lock while it waits takes it
 * back through WaitForLock, which Lock uses too. BeginQuit and MarkDead set the flags those waits
 * test and then wake both conditions, so that waiters notice the end.
 */
#include "LooperPort.h"

#include <chrono>

#include <Errors.h>
#include <Message.h>

namespace bekit {

namespace {

// A deadline for condition waits; B_INFINITE_TIMEOUT (or anything huge) means none.
bool HasDeadline(bigtime_t timeout)
{
	// The cutoff is 2^50 microseconds, about 35 years. A wait below it still fits a 64-bit count
	// of nanoseconds (about 1.1e18 of 9.2e18), so adding it to the clock's present time does not
	// overflow.
	return timeout < bigtime_t(1) << 50;
}

// A wait of `timeout` microseconds on the monotonic clock system_time() reads.
std::chrono::microseconds WaitOf(bigtime_t timeout)
{
	return std::chrono::microseconds(timeout < 0 ? 0 : timeout);
}

}  // namespace

LooperPort::LooperPort(BLooper* looper)
	: fLooper(looper), fThread(-1), fOwner(-1), fLockCount(0), fQuitter(-1), fQuitting(false),
	  fAlive(true)
{}

LooperPort::~LooperPort()
{
	for (Item& item : fQueue)
		delete item.message;
}

status_t LooperPort::Post(BMessage* message, int32 handlerToken)
{
	std::unique_lock<std::mutex> guard(fMutex);
	// The message is taken even on refusal, so the caller must not touch or delete it after either
	// result.
	if (!fAlive || fQuitting) {
		guard.unlock();
		delete message;
		return B_BAD_PORT_ID;
	}
	fQueue.push_back(Item{message, handlerToken});
	guard.unlock();
	fQueueChanged.notify_all();
	return B_OK;
}

bool LooperPort::Next(bigtime_t timeout, CallerLock lock, BMessage** message, int32* handlerToken)
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(fMutex);
	int32 savedCount = 0;
	bool lockHeld = lock == CallerLock::kHeldReleaseWhileWaiting;
	// Released under the same mutex hold that starts the wait, so no post slips by in between. A
	// caller at depth 2 saves 2 here, gets the lock back at depth 1 from WaitForLock and is then
	// set to 2 again. savedCount stays 0 for a caller that does not own the lock, which skips the
	// retake.
	if (lockHeld && fOwner == self) {
		savedCount = fLockCount;
		fOwner = -1;
		fLockCount = 0;
		fLockFreed.notify_all();
	}
	auto ready = [this] { return !fQueue.empty() || fQuitting || !fAlive; };
	if (!HasDeadline(timeout))
		fQueueChanged.wait(guard, ready);
	else
		fQueueChanged.wait_for(guard, WaitOf(timeout), ready);

	bool got = false;
	// Quitting wins over waiting messages: they stay queued and the answer is false.
	if (!fQuitting && fAlive && !fQueue.empty()) {
		*message = fQueue.front().message;
		*handlerToken = fQueue.front().handlerToken;
		fQueue.pop_front();
		got = true;
	}
	if (savedCount > 0) {
		// Take the lock back at the depth it had. Once quitting only the quitter may lock,
		// so the loop's own thread gives up instead of waiting for it.
		if (!WaitForLock(guard, self, B_INFINITE_TIMEOUT)) {
			if (got)
				delete *message;
			return false;
		}
		fLockCount = savedCount;
	}
	return got;
}

int32 LooperPort::CountMessages() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return int32(fQueue.size());
}

bool LooperPort::Holds(const std::function<bool(const BMessage&)>& matches) const
{
	// `matches` runs with the mutex held, which is not recursive, so it must not call back into
	// this port.
	std::lock_guard<std::mutex> guard(fMutex);
	for (const Item& item : fQueue) {
		if (matches(*item.message))
			return true;
	}
	return false;
}

bool LooperPort::HoldsAny(std::initializer_list<uint32> codes) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	for (const Item& item : fQueue) {
		for (uint32 code : codes) {
			if (item.message->what == code)
				return true;
		}
	}
	return false;
}

bool LooperPort::WaitForLock(std::unique_lock<std::mutex>& guard, thread_id self, bigtime_t timeout)
{
	// Needs fMutex held through `guard`. Also true when the lock can no longer be had, so a waiter
	// wakes to fail rather than sleep on; the flags are tested again below to tell the two apart.
	auto acquirable = [&] {
		return !fAlive || (fQuitting && self != fQuitter) || fOwner == -1 || fOwner == self;
	};
	if (!HasDeadline(timeout)) {
		fLockFreed.wait(guard, acquirable);
	} else if (!fLockFreed.wait_for(guard, WaitOf(timeout), acquirable)) {
		return false;
	}
	if (!fAlive || (fQuitting && self != fQuitter))
		return false;
	if (fOwner == self) {
		fLockCount++;
	} else {
		fOwner = self;
		fLockCount = 1;
	}
	return true;
}

status_t LooperPort::Lock(bigtime_t timeout)
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(fMutex);
	if (!fAlive || (fQuitting && self != fQuitter))
		return B_BAD_VALUE;
	if (WaitForLock(guard, self, timeout))
		return B_OK;
	return !fAlive || fQuitting ? B_BAD_VALUE : B_TIMED_OUT;
}

void LooperPort::Unlock()
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> guard(fMutex);
	if (fOwner != self || fLockCount <= 0)
		return;
	if (--fLockCount == 0) {
		fOwner = -1;
		// Notified under the mutex: the thread that takes the lock next may be the looper's
		// own, quitting, and the port can be gone the moment the mutex is released.
		fLockFreed.notify_all();
	}
}

bool LooperPort::IsLockedByCaller() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner != -1 && fOwner == find_thread(nullptr);
}

thread_id LooperPort::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fOwner;
}

int32 LooperPort::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLockCount;
}

void LooperPort::BeginQuit()
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		// The first caller stays the quitter; a later call from another thread does not take over
		// the right to lock.
		if (!fQuitting) {
			fQuitting = true;
			fQuitter = find_thread(nullptr);
		}
	}
	fQueueChanged.notify_all();
	fLockFreed.notify_all();
}

bool LooperPort::Quitting() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fQuitting;
}

void LooperPort::MarkDead()
{
	std::deque<Item> dropped;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fAlive = false;
		fLooper = nullptr;
		fOwner = -1;
		fLockCount = 0;
		// Swapped out so the messages are destroyed after the mutex is released.
		dropped.swap(fQueue);
	}
	fQueueChanged.notify_all();
	fLockFreed.notify_all();
	for (Item& item : dropped)
		delete item.message;
}

bool LooperPort::Alive() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fAlive;
}

BLooper* LooperPort::Looper() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLooper;
}

void LooperPort::SetThread(thread_id thread)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fThread = thread;
}

thread_id LooperPort::Thread() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fThread;
}

}  // namespace bekit

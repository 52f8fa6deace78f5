// bekit::LooperPort: the part of a looper that may outlive it: its queue, its lock and
// whether it is still alive. Messengers and the looper table hold ports, never loopers,
// so a message to a deleted looper finds a closed port instead of freed memory.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class BLooper;
class BMessage;

namespace bekit {

// A quit request that came from outside the program (a signal, another program's
// B_QUIT_REQUESTED) carries this bool field, true; the program's own (the one a window
// posts as it closes) do not. An alert blocking the application's thread gives way to the
// first kind only.
constexpr const char kQuitFromOutside[] = "be:quit_from_outside";

class LooperPort {
public:
	explicit LooperPort(BLooper* looper);
	~LooperPort();

	// Queues `message` (taking it) for the handler with `handlerToken` (-1: preferred).
	// B_BAD_PORT_ID once the looper is gone or quitting; the message is deleted then.
	status_t Post(BMessage* message, int32 handlerToken);
	// Whether the caller of Next holds the looper's lock: the loop does not; a modal wait on
	// the looper's own thread does, and its lock (all its levels) is released while waiting
	// and taken back before returning (a failed retake answers false too).
	enum class CallerLock { kNotHeld, kHeldReleaseWhileWaiting };
	// Waits for the next message; false on timeout or once the loop is to end.
	bool Next(bigtime_t timeout, CallerLock lock, BMessage** message, int32* handlerToken);
	int32 CountMessages() const;
	// True when a queued message has one of `codes` (a thread blocked on the looper's own
	// thread, a modal alert, looks out for quit requests this way).
	bool HoldsAny(std::initializer_list<uint32> codes) const;
	// True when a queued message is one that `matches`.
	bool Holds(const std::function<bool(const BMessage&)>& matches) const;

	// The looper's lock: recursive per thread. Fails once the looper is gone, and for any
	// thread but the quitting one once it is quitting.
	status_t Lock(bigtime_t timeout);
	void Unlock();
	bool IsLockedByCaller() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	// Marks the loop to end: wakes the loop and every thread waiting for the lock.
	void BeginQuit();
	bool Quitting() const;
	// The looper is being destroyed: no more posts or locks; queued messages are dropped.
	void MarkDead();
	bool Alive() const;

	// The looper while it is alive (read it only under its lock), else nullptr.
	BLooper* Looper() const;
	void SetThread(thread_id thread);
	thread_id Thread() const;

private:
	struct Item {
		BMessage* message;
		int32 handlerToken;
	};

	bool WaitForLock(std::unique_lock<std::mutex>& guard, thread_id self, bigtime_t timeout);

	mutable std::mutex fMutex;
	std::condition_variable fLockFreed;
	std::condition_variable fQueueChanged;
	std::deque<Item> fQueue;
	BLooper* fLooper;
	thread_id fThread;
	thread_id fOwner;
	int32 fLockCount;
	thread_id fQuitter;
	bool fQuitting;
	bool fAlive;
};

// The port of the live looper with that id, or nullptr (defined with BLooper's table).
std::shared_ptr<LooperPort> PortForLooper(int32 id);

}  // namespace bekit

// BLooper: a message queue and the thread that empties it, one message at a time in the
// order of posting. While a message is dispatched the loop holds the looper's lock, so a
// thread that holds the lock keeps the looper from handling anything.
//
// Every looper is registered by its handler token in a process-wide table. The queue lives
// in a port object shared with that table, so posting through a BMessenger to a looper
// that is gone fails with B_BAD_PORT_ID and never touches the freed looper.
//
// Life: Run() starts the thread. Quit() from the looper's own thread ends the loop after
// the current message and deletes the looper there; from another thread, which must hold
// the lock, it ends the loop, waits for the thread and deletes the looper before it
// returns. A looper that never ran is deleted at once. B_QUIT_REQUESTED sent to a looper
// does `if (QuitRequested()) Quit();`. Delete a running looper only through Quit.
//
// Calls through a BLooper pointer (PostMessage, Lock) need the looper to exist when they
// are made; one that quits meanwhile makes a waiting Lock fail, never crash. Code that may
// outlive a looper keeps a BMessenger instead.
#pragma once

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

#include <memory>
#include <thread>
#include <vector>

class BMessage;

class BAlert;
class BWindow;

namespace bekit {
class AppRegistry;
class DisplayServer;
class LooperPort;
class ModalLoop;
struct LooperInspector;
template <typename T> class Badge;
}  // namespace bekit

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	virtual ~BLooper();

	// Queue a copy (or a message holding only `command`) and return at once. `handler`
	// (default: the looper's preferred handler, itself) must belong to this looper.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
		BHandler* replyTo = nullptr);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);

	// Hands the message to `handler`'s MessageReceived; B_QUIT_REQUESTED to the looper
	// itself goes through QuitRequested/Quit.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message) override;

	// The message being dispatched (owned by the loop), or nullptr.
	BMessage* CurrentMessage() const { return fCurrentMessage; }
	// Takes the current message away from the loop; the caller deletes it.
	BMessage* DetachCurrentMessage();

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferred; }
	void SetPreferredHandler(BHandler* handler) { fPreferred = handler; }

	// Starts the looper's thread (once); answers its id. Subclasses (windows) call it when
	// they are shown. The looper must be locked by the caller only if others may use it.
	virtual thread_id Run();
	virtual void Quit();
	// Default: true.
	virtual bool QuitRequested();

	// Recursive, per thread. Lock() fails (false) once the looper is gone.
	bool Lock();
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();
	// True when the calling thread holds the lock.
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const { return fThread; }
	int32 CountMessages() const;

	static BLooper* LooperForThread(thread_id thread);

	// bekit: the looper's id in the process-wide table (its handler token).
	int32 bekit_Id() const { return bekit_Token(); }
	// bekit: windows answer true (BApplication quits them with itself). Only BWindow's
	// constructor marks a looper (below): one that answers true is a BWindow.
	bool bekit_IsWindow() const { return fIsWindow; }
	void bekit_MarkWindow(bekit::Badge<BWindow>);
	// Whether a quit asked from outside the program (another program's, a signal's), or a
	// message with `alsoCode`, waits in the queue: an alert blocking the looper's own thread
	// gives way to it.
	bool bekit_OutsideQuitWaiting(uint32 alsoCode, bekit::Badge<BAlert>) const;

private:
	// Kit-internal loop control, for the application's loop on the main thread, a window's
	// modal loop and the app kit's tests only.
	friend class BApplication;
	friend class bekit::ModalLoop;
	friend struct bekit::LooperInspector;
	// The looper table, for the kits' walks over the windows: the application's quit, the
	// registry's message for window N, the display server's activation of the first one.
	friend class bekit::AppRegistry;
	friend class bekit::DisplayServer;

	// The ids of every live looper, in order of creation.
	static std::vector<int32> bekit_Loopers();
	// Locks the live looper with that id and answers it, or nullptr when it is gone. Safe
	// against the looper being deleted concurrently; Unlock() it when done.
	static BLooper* bekit_LockLooper(int32 id);

	// The shared port of this looper (what messengers post to).
	const std::shared_ptr<bekit::LooperPort>& bekit_Port() const { return fPort; }

	// For code on the looper's own thread that must block while the looper keeps
	// handling its queue (a modal alert in a window). Call with the lock held: it is
	// released while waiting (at most `timeout` microseconds; B_INFINITE_TIMEOUT: no limit,
	// 0: don't wait) and held again on return. Answers the next message, which the caller
	// dispatches (to `*handler`) and deletes, or nullptr on timeout. Also nullptr when the
	// looper is quitting; the lock may then be gone, and the caller should return at once.
	BMessage* bekit_NextMessage(bigtime_t timeout, BHandler** handler = nullptr);
	// The same, dispatching the message as the loop would; false when none came.
	bool bekit_DispatchNextMessage(bigtime_t timeout);
	// Makes the calling thread the looper's thread (Thread(), LooperForThread) and
	// runs the loop on it until Quit; used by BApplication::Run.
	void bekit_AdoptCallingThread();
	void bekit_RunLoopHere();
	// Ends the loop after the message being handled, without deleting the object.
	void bekit_EndLoop();
	bool bekit_LoopEnding() const;

	friend class BMessenger;

	bool Loop();
	void DispatchOne(BMessage* message, int32 handlerToken);
	BHandler* ResolveHandler(int32 handlerToken) const;

	std::shared_ptr<bekit::LooperPort> fPort;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred;
	BMessage* fCurrentMessage;
	std::thread fThreadObject;
	thread_id fThread;
	bool fOwnThreadQuit;
	bool fIsWindow = false;
};

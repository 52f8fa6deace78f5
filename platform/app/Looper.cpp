#include "Looper.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

#include <AppDefs.h>
#include <Errors.h>
#include <Message.h>

#include "Badge.h"
#include "KitAssert.h"
#include "LooperPort.h"
#include "QuitSignalWatcher.h"

using bekit::LooperPort;

namespace {

// Every live looper's port, by looper id. Ids grow, so the map's order is creation order.
// Allocated once and never freed: looper threads may outlive static destruction at exit.
std::mutex sTableMutex;
std::map<int32, std::shared_ptr<LooperPort>>& LooperTable()
{
	static auto* table = new std::map<int32, std::shared_ptr<LooperPort>>;
	return *table;
}

std::shared_ptr<LooperPort> PortFor(int32 id)
{
	std::lock_guard<std::mutex> guard(sTableMutex);
	auto it = LooperTable().find(id);
	return it == LooperTable().end() ? nullptr : it->second;
}

}  // namespace

namespace bekit {

std::shared_ptr<LooperPort> PortForLooper(int32 id)
{
	return PortFor(id);
}

}  // namespace bekit

BLooper::BLooper(const char* name, int32, int32)
	: BHandler(name), fPort(std::make_shared<LooperPort>(this)), fPreferred(nullptr),
	  fCurrentMessage(nullptr), fThread(-1), fOwnThreadQuit(false)
{
	fHandlers.push_back(this);
	SetLooper(this);
	std::lock_guard<std::mutex> guard(sTableMutex);
	LooperTable()[bekit_Id()] = fPort;
}

BLooper::~BLooper()
{
	{
		std::lock_guard<std::mutex> guard(sTableMutex);
		LooperTable().erase(bekit_Id());
	}
	// Deleted while its thread still runs (not through Quit): end the loop first. Quit
	// detaches or joins the thread before it deletes, so a joinable one breaks the rule.
	BEKIT_ASSERT(!fThreadObject.joinable());
	if (fThreadObject.joinable()) {
		if (fThreadObject.get_id() == std::this_thread::get_id()) {
			fThreadObject.detach();
		} else {
			fPort->BeginQuit();
			fThreadObject.join();
		}
	}
	fPort->MarkDead();
	delete fCurrentMessage;
	fCurrentMessage = nullptr;
	for (BHandler* handler : fHandlers)
		if (handler != this)
			handler->SetLooper(nullptr);
	SetLooper(nullptr);
}

// --- posting

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, nullptr, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	int32 token = -1;
	if (handler != nullptr) {
		if (handler->Looper() != this)
			return B_MISMATCHED_VALUES;
		token = handler->bekit_Token();
	}
	// Hold the port: the looper may handle the message and delete itself before Post
	// has returned.
	std::shared_ptr<LooperPort> port = fPort;
	return port->Post(new BMessage(*message), token);
}

// --- dispatching

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr || handler == nullptr)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

BHandler* BLooper::ResolveHandler(int32 handlerToken) const
{
	if (handlerToken < 0 || handlerToken == bekit_Token())
		return fPreferred != nullptr ? fPreferred : const_cast<BLooper*>(this);
	BHandler* handler = BHandler::bekit_HandlerForToken(handlerToken);
	// A handler that left this looper (or is gone) gets nothing.
	if (handler == nullptr || handler->Looper() != this)
		return nullptr;
	return handler;
}

void BLooper::DispatchOne(BMessage* message, int32 handlerToken)
{
	BHandler* handler = ResolveHandler(handlerToken);
	if (handler == nullptr) {
		delete message;
		return;
	}
	BMessage* outer = fCurrentMessage;
	fCurrentMessage = message;
	DispatchMessage(message, handler);
	if (fCurrentMessage == message)
		delete message;
	fCurrentMessage = outer;
}

// The loop: take the next message, lock, dispatch, unlock. Ends when Quit is called;
// answers with the lock held when Quit came from this thread during a dispatch.
bool BLooper::Loop()
{
	for (;;) {
		BMessage* message = nullptr;
		int32 token = -1;
		if (!fPort->Next(B_INFINITE_TIMEOUT, LooperPort::CallerLock::kNotHeld, &message, &token))
			return false;
		if (fPort->Lock(B_INFINITE_TIMEOUT) != B_OK) {
			delete message;
			return false;
		}
		DispatchOne(message, token);
		if (fPort->Quitting())
			return fPort->IsLockedByCaller();
		fPort->Unlock();
	}
}

thread_id BLooper::Run()
{
	if (fThreadObject.joinable() || fThread >= 0)
		return B_ALREADY_RUNNING;
	// A second loop (a window shown during ReadyToRun) holds what a quit must save: a
	// signal is a quit request from now on, no longer the end of a start-up.
	bekit::QuitSignalWatcher::Started();
	// The thread reports its id, then waits until this object knows its thread, so that a
	// Quit from the very first message finds fThreadObject and fThread set.
	std::promise<thread_id> idPromise;
	std::future<thread_id> idFuture = idPromise.get_future();
	std::promise<void> goPromise;
	std::shared_future<void> go = goPromise.get_future().share();
	fThreadObject = std::thread([this, idPromise = std::move(idPromise), go]() mutable {
		thread_id self = find_thread(nullptr);
		fPort->SetThread(self);
		idPromise.set_value(self);
		go.wait();
		bool ownQuit = Loop();
		if (ownQuit || fOwnThreadQuit) {
			// Quit from this thread: the looper ends here, and its thread with it.
			fThreadObject.detach();
			delete this;
		}
		// Otherwise the thread that called Quit waits for this one and deletes the looper.
	});
	fThread = idFuture.get();
	goPromise.set_value();
	return fThread;
}

void BLooper::Quit()
{
	thread_id self = find_thread(nullptr);
	if (fThread < 0) {
		// Never ran: nothing to stop.
		delete this;
		return;
	}
	if (self == fThread) {
		fOwnThreadQuit = true;
		fPort->BeginQuit();
		return;
	}
	// Another thread: it must hold the lock. Take it if it does not, so that no message is
	// being handled while the loop is stopped.
	BEKIT_ASSERT(fPort->IsLockedByCaller());
	if (!fPort->IsLockedByCaller() && fPort->Lock(B_INFINITE_TIMEOUT) != B_OK)
		return;
	fPort->BeginQuit();
	if (fThreadObject.joinable())
		fThreadObject.join();
	delete this;
}

bool BLooper::QuitRequested()
{
	return true;
}

// --- handlers

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	fHandlers.push_back(handler);
	handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->Looper() != this)
		return false;
	fHandlers.erase(std::remove(fHandlers.begin(), fHandlers.end(), handler), fHandlers.end());
	handler->SetLooper(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	return index >= 0 && size_t(index) < fHandlers.size() ? fHandlers[size_t(index)] : nullptr;
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

// --- locking

// A locker holds the port while it waits: the looper may quit and be deleted meanwhile,
// and the wait must then fail on a port that still exists.
bool BLooper::Lock()
{
	std::shared_ptr<LooperPort> port = fPort;
	return port->Lock(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	std::shared_ptr<LooperPort> port = fPort;
	return port->Lock(timeout);
}

void BLooper::Unlock()
{
	fPort->Unlock();
}

bool BLooper::bekit_OutsideQuitWaiting(uint32 alsoCode, bekit::Badge<BAlert>) const
{
	return fPort->Holds([alsoCode](const BMessage& message) {
		return message.what == alsoCode
			|| (message.what == B_QUIT_REQUESTED && message.HasBool(bekit::kQuitFromOutside));
	});
}

void BLooper::bekit_MarkWindow(bekit::Badge<BWindow>)
{
	fIsWindow = true;
}

bool BLooper::IsLocked() const
{
	return fPort->IsLockedByCaller();
}

thread_id BLooper::LockingThread() const
{
	return fPort->LockingThread();
}

int32 BLooper::CountLocks() const
{
	return fPort->CountLocks();
}

int32 BLooper::CountMessages() const
{
	return fPort->CountMessages();
}

// --- the looper table

BLooper* BLooper::LooperForThread(thread_id thread)
{
	std::lock_guard<std::mutex> guard(sTableMutex);
	for (auto& [id, port] : LooperTable())
		if (port->Thread() == thread)
			return port->Looper();
	return nullptr;
}

std::vector<int32> BLooper::bekit_Loopers()
{
	std::lock_guard<std::mutex> guard(sTableMutex);
	std::vector<int32> ids;
	for (auto& [id, port] : LooperTable())
		ids.push_back(id);
	return ids;
}

BLooper* BLooper::bekit_LockLooper(int32 id)
{
	std::shared_ptr<LooperPort> port = PortFor(id);
	if (port == nullptr || port->Lock(B_INFINITE_TIMEOUT) != B_OK)
		return nullptr;
	// Alive and locked by us: it cannot be deleted until we unlock.
	BLooper* looper = port->Looper();
	if (looper == nullptr)
		port->Unlock();
	return looper;
}

// --- for subclasses

BMessage* BLooper::bekit_NextMessage(bigtime_t timeout, BHandler** handler)
{
	BEKIT_ASSERT(fPort->IsLockedByCaller());
	for (;;) {
		BMessage* message = nullptr;
		int32 token = -1;
		if (!fPort->Next(timeout, LooperPort::CallerLock::kHeldReleaseWhileWaiting, &message,
				&token))
			return nullptr;
		BHandler* target = ResolveHandler(token);
		if (target == nullptr) {
			delete message;
			continue;
		}
		if (handler != nullptr)
			*handler = target;
		return message;
	}
}

bool BLooper::bekit_DispatchNextMessage(bigtime_t timeout)
{
	BHandler* handler = nullptr;
	BMessage* message = bekit_NextMessage(timeout, &handler);
	if (message == nullptr)
		return false;
	BMessage* outer = fCurrentMessage;
	fCurrentMessage = message;
	DispatchMessage(message, handler);
	if (fCurrentMessage == message)
		delete message;
	fCurrentMessage = outer;
	return true;
}

void BLooper::bekit_AdoptCallingThread()
{
	fThread = find_thread(nullptr);
	fPort->SetThread(fThread);
}

void BLooper::bekit_RunLoopHere()
{
	bekit_AdoptCallingThread();
	if (Loop())
		fPort->Unlock();
}

void BLooper::bekit_EndLoop()
{
	fPort->BeginQuit();
}

bool BLooper::bekit_LoopEnding() const
{
	return fPort->Quitting();
}

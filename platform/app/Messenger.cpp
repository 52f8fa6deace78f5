/*
 * Delivers messages either to a looper in this program or to another program known by its
 * signature. A non-empty fSignature selects the remote route, which goes through the hooks
 * installed with SetRemoteMessengerHooks; until they are set, remote targets count as not running
 * and sends to them fail. Otherwise fLooperId is looked up again at each use, so a messenger holds
 * no pointer to its looper and can outlive it.
 */
#include "Messenger.h"

#include <mutex>

#include "Badge.h"

#include <Errors.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include "LooperPort.h"

namespace bekit {

namespace {

std::mutex sHooksMutex;
RemoteMessengerHooks sHooks{nullptr, nullptr};

RemoteMessengerHooks Hooks()
{
	// Returning a copy lets callers run a hook with the mutex released, so a slow hook does not
	// hold up others.
	std::lock_guard<std::mutex> guard(sHooksMutex);
	return sHooks;
}

}  // namespace

void SetRemoteMessengerHooks(const RemoteMessengerHooks& hooks, Badge<AppRegistry>)
{
	std::lock_guard<std::mutex> guard(sHooksMutex);
	sHooks = hooks;
}

}  // namespace bekit

BMessenger::BMessenger() : fLooperId(-1), fHandlerToken(-1), fRemoteTarget(-1)
{}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
	: fLooperId(-1), fHandlerToken(-1), fRemoteTarget(-1)
{
	// On each failure below the ids stay -1, which leaves the messenger unset and IsValid false.
	status_t status = B_OK;
	if (handler != nullptr) {
		const BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_BAD_HANDLER;
		else if (looper != nullptr && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			fLooperId = owner->bekit_Id();
			// A looper as handler means the looper's preferred handler, as posting does.
			fHandlerToken = handler == owner ? -1 : handler->bekit_Token();
		}
	} else if (looper != nullptr) {
		fLooperId = looper->bekit_Id();
	} else {
		status = B_BAD_VALUE;
	}
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id, status_t* result)
	: fLooperId(-1), fHandlerToken(-1), fRemoteTarget(-1)
{
	status_t status = B_BAD_VALUE;
	if (signature != nullptr && *signature != '\0') {
		bekit::RemoteMessengerHooks hooks = bekit::Hooks();
		if (hooks.isRunning != nullptr && hooks.isRunning(signature)) {
			// Stored only if the program runs now; otherwise the messenger stays unset, and
			// starting the program later does not revive it.
			fSignature = signature;
			status = B_OK;
		} else {
			status = B_LAUNCH_FAILED_APP_NOT_FOUND;
		}
	}
	if (result != nullptr)
		*result = status;
}

BMessenger::~BMessenger() = default;

// Unlike the signature constructor, this does not ask whether the program is running, so the
// messenger can be made before its peer starts. A null or empty signature yields an unset
// messenger.
BMessenger BMessenger::bekit_Remote(const char* signature, int32 target)
{
	BMessenger messenger;
	if (signature != nullptr && *signature != '\0') {
		messenger.fSignature = signature;
		messenger.fRemoteTarget = target;
	}
	return messenger;
}

bool BMessenger::IsValid() const
{
	if (!fSignature.empty()) {
		bekit::RemoteMessengerHooks hooks = bekit::Hooks();
		return hooks.isRunning != nullptr && hooks.isRunning(fSignature.c_str());
	}
	if (fLooperId < 0)
		return false;
	std::shared_ptr<bekit::LooperPort> port = bekit::PortForLooper(fLooperId);
	return port != nullptr && port->Alive();
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* found = nullptr;
	if (fSignature.empty() && fLooperId >= 0) {
		std::shared_ptr<bekit::LooperPort> port = bekit::PortForLooper(fLooperId);
		if (port != nullptr)
			found = port->Looper();
	}
	if (looper != nullptr)
		*looper = found;
	if (found == nullptr)
		return nullptr;
	// No token means the looper itself stands as the handler.
	if (fHandlerToken < 0)
		return found;
	return BHandler::bekit_HandlerForToken(fHandlerToken);
}

bool BMessenger::LockTarget() const
{
	if (!fSignature.empty() || fLooperId < 0)
		return false;
	// On true the looper is left locked, and the caller has to unlock it.
	return BLooper::bekit_LockLooper(fLooperId) != nullptr;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (!fSignature.empty()) {
		bekit::RemoteMessengerHooks hooks = bekit::Hooks();
		if (hooks.send == nullptr)
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		return hooks.send(fSignature.c_str(), fRemoteTarget, *message);
	}
	if (fLooperId < 0)
		return B_BAD_PORT_ID;
	std::shared_ptr<bekit::LooperPort> port = bekit::PortForLooper(fLooperId);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	// The port gets its own heap copy, so the caller keeps its message, which may live on the
	// stack as in the overload above.
	return port->Post(new BMessage(*message), fHandlerToken);
}

bool BMessenger::operator==(const BMessenger& other) const
{
	// Compares addresses, not liveness: two unset messengers are equal, and so are one made from a
	// looper and one made from that looper passed as handler.
	return fLooperId == other.fLooperId && fHandlerToken == other.fHandlerToken
		&& fSignature == other.fSignature && fRemoteTarget == other.fRemoteTarget;
}

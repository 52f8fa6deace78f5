// BMessenger: an address for messages: a looper (and optionally one of its handlers) in
// this process, named by id, or a running application named by signature. It never holds
// a pointer, so it may outlive its target; sending then fails with B_BAD_PORT_ID.
#pragma once

#include <SupportDefs.h>

#include <string>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
	BMessenger();
	// Targets `handler` in its looper, or `looper` itself when handler is null.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);
	// Targets the running application with that signature (through the hooks below).
	BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger();

	// True when the target (still) exists.
	bool IsValid() const;
	bool IsTargetLocal() const { return fSignature.empty(); }
	// The target looper when it is local and alive (may go away at any moment).
	BHandler* Target(BLooper** looper) const;
	// Locks the local target looper (false when it is gone).
	bool LockTarget() const;

	// One-way delivery of a copy; no reply is ever waited for.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = -1) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	// bekit: the local target's looper id / handler token (-1: none).
	int32 bekit_LooperId() const { return fLooperId; }
	int32 bekit_HandlerToken() const { return fHandlerToken; }
	const char* bekit_Signature() const { return fSignature.c_str(); }
	int32 bekit_RemoteTarget() const { return fRemoteTarget; }
	// bekit: a messenger to window `target` (-1: the application) of the running
	// application `signature`, without checking that it runs.
	static BMessenger bekit_Remote(const char* signature, int32 target);

private:
	int32 fLooperId;
	int32 fHandlerToken;
	std::string fSignature;
	int32 fRemoteTarget;
};

namespace bekit {

// Delivery to other programs is provided by the application registry; until it installs
// these hooks, a messenger by signature is invalid and sending answers
// B_LAUNCH_FAILED_APP_NOT_FOUND.
struct RemoteMessengerHooks {
	// Whether an application with that signature runs for this user.
	bool (*isRunning)(const char* signature);
	// Delivers `message` to window `target` (-1: the application) of that application.
	status_t (*send)(const char* signature, int32 target, const BMessage& message);
};

class AppRegistry;
template <typename T> class Badge;

// Only the registry installs them.
void SetRemoteMessengerHooks(const RemoteMessengerHooks& hooks, Badge<AppRegistry>);

}  // namespace bekit

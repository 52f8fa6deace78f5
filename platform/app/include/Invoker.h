// BInvoker: a message and the target it is sent to, shared by everything that sends a
// message when the user acts on it (controls, menu items). The invoker owns its message;
// Invoke posts a copy and leaves the original in place. Without an explicit target the
// message goes where DefaultTarget() says (a control's window, a menu item's menu).
#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
	// Takes ownership of `message`.
	explicit BInvoker(BMessage* message = nullptr);
	// Deletes the message.
	virtual ~BInvoker();

	// Takes ownership of `message`; the previous one is deleted.
	void SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage; }
	uint32 Command() const;

	// The target: a handler (its looper when `looper` is given alone). A handler without a
	// looper, or one that is not `looper`'s, fails and leaves no explicit target.
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	status_t SetTarget(BMessenger messenger);
	// The explicit target, else DefaultTarget().
	BMessenger Messenger() const;
	// Sends `message` (default: the invoker's own) to the target, unchanged.
	virtual status_t Invoke(BMessage* message = nullptr);

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

protected:
	virtual BMessenger DefaultTarget() const { return BMessenger(); }
	void ClearTarget();

private:
	BMessage* fMessage;
	BMessenger fTarget;
	bool fHasTarget;
};

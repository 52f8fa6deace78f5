// BHandler: an object that messages can be addressed to. Every handler has a token in a
// process-wide table, so a messenger can name it without holding a pointer to it.
#pragma once

#include <Archivable.h>
#include <SupportDefs.h>

#include <string>

class BLooper;
class BMessage;
class BMessenger;
class BWindow;

namespace bekit {
class Accessibility;
}

class BHandler : public BArchivable {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	// Default: hands the message to the next handler when there is one; otherwise drops it.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	void SetName(const char* name);
	const char* Name() const { return fHasName ? fName.c_str() : nullptr; }
	void SetNextHandler(BHandler* handler) { fNextHandler = handler; }
	BHandler* NextHandler() const { return fNextHandler; }

	// Locks the looper this handler belongs to (false when it has none or it is gone).
	bool LockLooper();
	void UnlockLooper();

	// bekit: the handler's process-wide token (never reused while the process runs).
	int32 bekit_Token() const { return fToken; }

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

private:
	friend class BLooper;
	// The kits resolve the tokens that messages and snapshots carry: a messenger's target,
	// a window's deferred messages, the view an assistive action names.
	friend class BMessenger;
	friend class BWindow;
	friend class bekit::Accessibility;

	// The live handler with that token, or nullptr. Only meaningful while the handler's
	// looper is locked.
	static BHandler* bekit_HandlerForToken(int32 token);

	void SetLooper(BLooper* looper) { fLooper = looper; }

	int32 fToken;
	std::string fName;
	bool fHasName;
	BLooper* fLooper;
	BHandler* fNextHandler;
};

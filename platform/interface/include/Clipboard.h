// BClipboard: a clipboard shared with the desktop. `be_clipboard` ("system") is the desktop's
// clipboard, what Ctrl+V pastes elsewhere; one named "primary" is the desktop's selection,
// what a middle click pastes. Data() holds the content as a message: text is the
// "text/plain" field (B_MIME_TYPE), read from the desktop when Data() is first asked for after
// Lock() (not after Clear()), and handed to it by Commit(). Other fields stay in the process.
//
// Threads: any thread, between Lock() and Unlock().
#pragma once

#include <SupportDefs.h>

#include <mutex>
#include <string>

class BMessage;

class BClipboard {
public:
	explicit BClipboard(const char* name);
	~BClipboard();

	const char* Name() const { return fName.c_str(); }
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// Only while locked.
	status_t Clear();
	status_t Commit();
	status_t Revert();
	BMessage* Data();

	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;

private:
	void Load();

	std::string fName;
	bool fPrimary;
	std::recursive_mutex fLock;
	int32 fDepth;
	bool fLoaded;
	BMessage* fData;
};

extern BClipboard* be_clipboard;

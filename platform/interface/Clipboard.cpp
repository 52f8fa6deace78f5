/*
 * Holds a message with a copy of the desktop's clipboard text. The outermost Lock marks the copy
 * stale, and Data or Commit loads it when first needed. Edits made through Data reach the desktop
 * only with Commit, and all of this has to happen between Lock and Unlock.
 */
#include "Clipboard.h"

#include <Errors.h>
#include <Message.h>

#include "DisplayServer.h"

#include <cstring>

namespace {
const char kText[] = "text/plain";
}

BClipboard* be_clipboard = new BClipboard("system");

BClipboard::BClipboard(const char* name)
	: fName(name != nullptr ? name : "system"), fPrimary(fName == "primary"), fDepth(0),
	  fLoaded(false), fData(new BMessage())
{}

BClipboard::~BClipboard()
{
	delete fData;
}

bool BClipboard::Lock()
{
	fLock.lock();
	// The desktop's content is read when asked for: a copy that clears first never waits
	// for another program's answer.
	if (fDepth++ == 0)
		fLoaded = false;
	return true;
}

void BClipboard::Unlock()
{
	if (fDepth == 0)
		return;
	fDepth--;
	fLock.unlock();
}

bool BClipboard::IsLocked() const
{
	return fDepth > 0;
}

void BClipboard::Load()
{
	std::string text = bekit::DisplayServer::Get().ClipboardText(fPrimary);
	// Only the text entry is replaced. An empty clipboard leaves no entry at all, rather than one
	// of size zero.
	fData->RemoveName(kText);
	fLoaded = true;
	if (!text.empty())
		fData->AddData(kText, B_MIME_TYPE, text.data(), ssize_t(text.size()));
}

status_t BClipboard::Clear()
{
	if (fDepth == 0)
		return B_NOT_ALLOWED;
	fData->MakeEmpty();
	// Counts as loaded, or the next Data or Commit would bring the old text back.
	fLoaded = true;
	return B_OK;
}

status_t BClipboard::Commit()
{
	if (fDepth == 0)
		return B_NOT_ALLOWED;
	const void* data = nullptr;
	ssize_t size = 0;
	std::string text;
	if (!fLoaded)
		Load();
	// Without a text entry the string stays empty, so committing after Clear sends empty text.
	if (fData->FindData(kText, B_MIME_TYPE, &data, &size) == B_OK && size > 0)
		text.assign(static_cast<const char*>(data), size_t(size));
	// The desktop takes text up to its first NUL.
	text.resize(std::strlen(text.c_str()));
	bekit::DisplayServer::Get().SetClipboardText(text, fPrimary);
	return B_OK;
}

status_t BClipboard::Revert()
{
	if (fDepth == 0)
		return B_NOT_ALLOWED;
	Load();
	return B_OK;
}

BMessage* BClipboard::Data()
{
	if (fDepth == 0)
		return nullptr;
	if (!fLoaded)
		Load();
	return fData;
}

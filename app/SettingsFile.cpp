#include "SettingsFile.h"

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

const char* const SettingsFile::kLeafName = "Orvanta.Velorin";

namespace {

// Hidden, and distinct from every name the program uses in that directory.
const char kTemporaryLeaf[] = ".Orvanta.Velorin.new";

}  // namespace

void SettingsFile::Read(BMessage* settings)
{
	BPath directory;
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &directory, false) != B_OK)
		return;
	BPath path(directory.Path(), kLeafName, false);
	BFile file;
	// Anything but a regular file there (a FIFO, say) does not open, without waiting.
	if (file.SetTo(path.Path(), B_READ_ONLY) != B_OK)
		return;
	settings->Unflatten(&file);
}

status_t SettingsFile::Write(const BMessage& settings)
{
	BPath directory;
	status_t status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &directory, false);
	if (status != B_OK)
		return status;
	BPath temporary(directory.Path(), kTemporaryLeaf, false);

	{
		// Created exclusively, so whatever stands at the temporary name (a link planted
		// there, a leftover of a crash) is never opened nor written through. That entry
		// itself is removed (a link, not what it points to; never a directory) and the
		// creation tried once more.
		BFile file;
		const uint32 mode = B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS;
		status = file.SetTo(temporary.Path(), mode);
		if (status == B_FILE_EXISTS) {
			BEntry stale(temporary.Path(), false);
			if (!stale.IsDirectory() && stale.Remove() == B_OK)
				status = file.SetTo(temporary.Path(), mode);
		}
		if (status != B_OK)
			return status;
		status = settings.Flatten(&file);
		if (status == B_OK)
			status = file.Sync();
	}

	BEntry entry(temporary.Path(), false);
	if (status == B_OK)
		status = entry.Rename(kLeafName, true);
	if (status != B_OK) {
		entry.Remove();
		return status;
	}
	// The new name is durable only once the directory holding it is on disk too.
	BDirectory parent(directory.Path());
	status = parent.InitCheck();
	if (status == B_OK)
		status = parent.Sync();
	return status;
}

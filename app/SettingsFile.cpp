#include "SettingsFile.h"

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
		BFile file;
		status = file.SetTo(temporary.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		if (status != B_OK)
			return status;
		status = settings.Flatten(&file);
		if (status == B_OK)
			status = file.Sync();
	}

	BEntry entry(temporary.Path(), false);
	if (status == B_OK)
		status = entry.Rename(kLeafName, true);
	if (status != B_OK)
		entry.Remove();
	return status;
}

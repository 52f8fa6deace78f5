#include "SettingsFile.h"

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Node.h>
#include <Path.h>
#include <String.h>

#include <string>
#include <sys/stat.h>

const char* const SettingsFile::kLeafName = "Orvanta.Velorin";

namespace {

// Hidden, and distinct from every name the program uses in a directory: "." LEAF ".new".
BString TemporaryLeaf(const char* leaf)
{
	BString name(".");
	name << leaf << ".new";
	return name;
}

// The old file's permission bits and attributes, carried to the one that replaces it.
status_t CarryOver(const char* oldPath, BFile& replacement)
{
	BNode old(oldPath);
	struct stat st;
	if (old.InitCheck() != B_OK || old.GetStat(&st) != B_OK || !S_ISREG(st.st_mode))
		return B_OK;  // nothing there to keep
	status_t status = replacement.SetPermissions(st.st_mode & 07777);
	char name[B_ATTR_NAME_LENGTH];
	while (status == B_OK && old.GetNextAttrName(name) == B_OK) {
		attr_info info;
		if (old.GetAttrInfo(name, &info) != B_OK)
			continue;
		std::string value(size_t(info.size), '\0');
		ssize_t got = old.ReadAttr(name, info.type, 0, value.data(), value.size());
		if (got < 0)
			return status_t(got);
		ssize_t written = replacement.WriteAttr(name, info.type, 0, value.data(), size_t(got));
		if (written != got)
			status = written < 0 ? status_t(written) : B_IO_ERROR;
	}
	return status;
}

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
	BPath named(directory.Path(), kLeafName, false);
	// A link at the settings name (to a dotfiles repository, say) stays: what it names is
	// replaced, in its own directory. A dangling link, or one to anything but a regular
	// file, is not written through.
	BPath path = named;
	BEntry atName(named.Path(), false);
	if (atName.IsSymLink()) {
		BEntry target(named.Path(), true);
		if (target.InitCheck() != B_OK || target.IsSymLink() || !target.IsFile())
			return B_BAD_TYPE;
		status = target.GetPath(&path);
		if (status != B_OK)
			return status;
	}
	BPath parentPath;
	status = path.GetParent(&parentPath);
	if (status != B_OK)
		return status;
	BString leaf = path.Leaf();
	BPath temporary(parentPath.Path(), TemporaryLeaf(leaf.String()).String(), false);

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
		// A private settings file stays private, and what others noted on it stays.
		if (status == B_OK)
			status = CarryOver(path.Path(), file);
		if (status == B_OK)
			status = file.Sync();
	}

	BEntry entry(temporary.Path(), false);
	if (status == B_OK)
		status = entry.Rename(leaf.String(), true);
	if (status != B_OK) {
		entry.Remove();
		return status;
	}
	// The new name is durable only once the directory holding it is on disk too.
	BDirectory parent(parentPath.Path());
	status = parent.InitCheck();
	if (status == B_OK)
		status = parent.Sync();
	return status;
}

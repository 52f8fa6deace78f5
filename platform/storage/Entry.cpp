/*
 * Keeps one host path and a status, and asks the file system about the entry at that path on
 * demand, holding no descriptor. The setters turn a path, a ref or a directory plus a path into a
 * canonical host path; apart from the shortcut for a ref a query has confirmed, they succeed
 * through SetToHostPath. That shortcut also copies the ref's stamp, which lets Exists() answer
 * without a system call while it holds. Setting, renaming and removing drop the stamp. Renames and
 * removals go through IndexSync, with a ReadCache::WriteMark alive around the call.
 */
#include "Entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <Directory.h>
#include <Errors.h>
#include <OS.h>
#include <Path.h>

#include "HostPaths.h"
#include "IndexSync.h"
#include "ReadCache.h"

BEntry::BEntry() : fStatus(B_NO_INIT)
{}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	// The result is also kept in fStatus, so a failed construction shows in InitCheck().
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(dir, path, traverse);
}

// The confirmation travels with the path, so a copy answers Exists() from the same stamp.
BEntry::BEntry(const BEntry& other)
	: fPath(other.fPath), fStatus(other.fStatus), fConfirmedGeneration(other.fConfirmedGeneration),
	  fConfirmedAt(other.fConfirmedAt)
{}

BEntry::~BEntry()
{}

BEntry& BEntry::operator=(const BEntry& other)
{
	fPath = other.fPath;
	fStatus = other.fStatus;
	fConfirmedGeneration = other.fConfirmedGeneration;
	fConfirmedAt = other.fConfirmedAt;
	return *this;
}

bool BEntry::operator==(const BEntry& other) const
{
	// Two entries that are not set are equal whatever their errors, and a set one differs from one
	// that is not. Set entries compare by path text, so two hard links to one file are different
	// entries.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

// `canonical` says the parent's links are already resolved, `parentChecked` that the parent was
// just seen to be a directory; each saves system calls and must be true only when that holds. The
// entry itself need not exist, only its parent. fPath is assigned after the last check, so a
// failure leaves it empty with the error in fStatus.
status_t BEntry::SetToHostPath(std::string path, bool traverse, bool canonical, bool parentChecked)
{
	Unset();
	if (!canonical)
		path = bekit::CanonicalEntryPath(path);
	if (traverse) {
		// Follow links to the end; a dangling link stays the entry itself.
		char resolved[PATH_MAX];
		struct stat st;
		if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
			&& realpath(path.c_str(), resolved)) {
			path = resolved;
			// The link may lead into another directory, which the caller's check did not cover.
			parentChecked = false;
		}
	}
	if (!parentChecked) {
		struct stat st;
		std::string parent = bekit::ParentPath(path);
		if (stat(parent.c_str(), &st) != 0)
			return fStatus = bekit::StatusFromErrno(errno);
		if (!S_ISDIR(st.st_mode))
			return fStatus = B_NOT_A_DIRECTORY;
	}
	// The limit counts the terminating null, so a leaf of exactly B_FILE_NAME_LENGTH bytes is
	// already too long; GetName() relies on this to copy a leaf uncut.
	if (bekit::LeafName(path).size() >= B_FILE_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;
	fPath = path;
	return fStatus = B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	if (!path || !path[0]) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetToHostPath(bekit::HostPathFor(path, true), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	bekit::ReadCache::Stamp confirmed;
	bigtime_t now = system_time();
	bool onWord = false;
	// Traversal has to look at the leaf itself, so it does not take this shortcut.
	if (!traverse && bekit::ReadCache::Vouched(ref, now, &confirmed, &onWord)) {
		// A query has just seen the leaf there: only the directory path is looked up, and
		// that once for a run of refs of one directory (ReadCache.h). On the keeper's word,
		// in an epoch that still holds, not even that (IndexEpoch.h).
		if (!onWord && !bekit::ReadCache::DirectoryLookedUp(ref, confirmed, now)) {
			// Taken before the lookup, so that the stamp kept for the directory is not newer than
			// what the lookup saw.
			bekit::ReadCache::Stamp lookup = bekit::ReadCache::Stamp::Now();
			std::string checked;
			// Called for its verdict alone; the path is put together below from the ref's own
			// parts.
			status_t status = bekit::PathForRef(ref, &checked);
			if (status != B_OK) {
				Unset();
				return fStatus = status;
			}
			bekit::ReadCache::KeepDirectory(ref, lookup);
		}
		Unset();
		size_t leafLength = strlen(ref->name);
		if (leafLength >= B_FILE_NAME_LENGTH)
			return fStatus = B_NAME_TOO_LONG;
		// The directory path is canonical as the query found it; joined in place.
		const char* dir = ref->bekit_directory_path();
		size_t dirLength = strlen(dir);
		// Room for directory, slash and leaf at once: "/a/b" and "c.txt" need 4 + 1 + 5 = 10
		// bytes. For the directory "/" no second slash is added, giving "/c.txt".
		fPath.reserve(dirLength + 1 + leafLength);
		fPath.assign(dir, dirLength);
		if (dirLength == 0 || dir[dirLength - 1] != '/')
			fPath.push_back('/');
		fPath.append(ref->name, leafLength);
		// Must follow the Unset() above, which zeroes the confirmation time.
		fConfirmedGeneration = confirmed.generation;
		fConfirmedAt = confirmed.at;
		return fStatus = B_OK;
	}
	std::string path;
	status_t status = bekit::PathForRef(ref, &path);
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	// PathForRef saw the ref's directory; that is the parent unless the leaf is "." or "..".
	bool parentChecked = strcmp(ref->name, ".") != 0 && strcmp(ref->name, "..") != 0;
	return SetToHostPath(path, traverse, true, parentChecked);
}

// An absolute path is taken as it is, though `dir` must still be valid. A relative one is joined
// and cleaned up as text: "../c" in "/a/b" becomes "/a/c". An empty path names the directory
// itself, whereas SetTo(path) refuses one.
status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	if (!dir || dir->InitCheck() != B_OK || !path) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	if (path[0] == '/')
		return SetTo(path, traverse);
	return SetToHostPath(bekit::NormalizePath(bekit::JoinPath(dir->bekit_Path(), path)), traverse);
}

void BEntry::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
	// Otherwise the stamp of the old path would vouch for whatever path is set next.
	fConfirmedAt = 0;
}

status_t BEntry::InitCheck() const
{
	return fStatus;
}

bool BEntry::Exists() const
{
	if (fStatus == B_OK && bekit::ReadCache::Stamp{fConfirmedGeneration, fConfirmedAt}.Holds())
		return true;
	struct stat st;
	// lstat looks at the link itself, so a dangling link exists.
	return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0;
}

// Built on lstat through GetStat(), so a link to a file is no file here unless the entry was set
// with traversal. A missing entry is neither file, directory nor link.
bool BEntry::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (!st)
		return B_BAD_VALUE;
	if (lstat(fPath.c_str(), st) != 0)
		return bekit::StatusFromErrno(errno);
	return B_OK;
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (!ref)
		return B_BAD_VALUE;
	// Needs the parent directory to exist, not the entry itself.
	return bekit::RefForPath(fPath, ref);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (!path)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		// Clears the caller's path too, so that an old value is not taken for the answer.
		path->Unset();
		return fStatus;
	}
	return path->SetTo(this);
}

status_t BEntry::GetParent(BEntry* entry) const
{
	if (!entry)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// ParentPath("/") is "/" again, so without this test the root would be its own parent and a
	// loop up the tree would not end.
	if (fPath == "/") {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return entry->SetToHostPath(bekit::ParentPath(fPath), false);
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (!dir)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	return dir->SetTo(bekit::ParentPath(fPath).c_str());
}

// The buffer must hold B_FILE_NAME_LENGTH bytes whatever the name's length, as strncpy fills the
// rest with nulls. The root's name is "/".
status_t BEntry::GetName(char* buffer) const
{
	if (!buffer)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		buffer[0] = '\0';
		return fStatus;
	}
	std::string leaf = bekit::LeafName(fPath);
	strncpy(buffer, leaf.c_str(), B_FILE_NAME_LENGTH - 1);
	buffer[B_FILE_NAME_LENGTH - 1] = '\0';
	return B_OK;
}

status_t BEntry::GetNodeRef(node_ref* ref) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	if (!ref)
		return B_BAD_VALUE;
	// The device comes from the volume table, as it does in RefForPath, and not from st_dev, so
	// node refs and entry refs carry the same device numbers.
	ref->device = bekit::DeviceForPath(fPath);
	ref->node = st.st_ino;
	return B_OK;
}

// A relative path is taken from the entry's own directory: "/a/b" renamed to "c" becomes "/a/c".
// The entry follows to the new path only when the rename succeeds.
status_t BEntry::Rename(const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!path || !path[0])
		return B_BAD_VALUE;
	// What was read before or during the rename no longer names what it did.
	bekit::ReadCache::WriteMark mark;
	fConfirmedAt = 0;
	std::string target;
	if (path[0] == '/')
		target = bekit::CanonicalEntryPath(bekit::HostPathFor(path, true));
	else
		target = bekit::CanonicalEntryPath(
			bekit::NormalizePath(bekit::JoinPath(bekit::ParentPath(fPath), path)));
	status_t status = bekit::IndexSync::RenameEntry(fPath, target, clobber);
	if (status == B_OK)
		fPath = target;
	return status;
}

status_t BEntry::MoveTo(BDirectory* dir, const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!dir || dir->InitCheck() != B_OK)
		return B_BAD_VALUE;
	// Without a path the entry keeps its name: "/a/b" moved to "/c" becomes "/c/b". Either branch
	// below yields an absolute target, so Rename() does not join it to the old parent.
	std::string leaf = path ? path : bekit::LeafName(fPath);
	std::string target = leaf[0] == '/'
		? bekit::HostPathFor(leaf.c_str(), true)
		: bekit::NormalizePath(bekit::JoinPath(dir->bekit_Path(), leaf));
	return Rename(target.c_str(), clobber);
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	bekit::ReadCache::WriteMark mark;
	// Dropped before the outcome is known; if the removal fails, Exists() just asks lstat again.
	fConfirmedAt = 0;
	// The entry stays set, now naming nothing (Exists() is false).
	return bekit::IndexSync::RemoveEntry(fPath);
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (!path || !path[0] || !ref)
		return B_BAD_VALUE;
	// Goes through BEntry to get the canonical path that RefForPath expects.
	BEntry entry(path);
	if (entry.InitCheck() != B_OK)
		return entry.InitCheck();
	return entry.GetRef(ref);
}

/*
 * Opens a host directory as a node and walks the names in it. The SetTo overloads turn a ref, a
 * volume root's node number, an entry or a directory plus path into one path and end in the path
 * version, which does the opening; the constructors drop its result, so callers learn it from
 * InitCheck. Enumeration runs apart from that: NextName opens a directory stream on first use, and
 * GetNextEntry, GetNextRef and CountEntries draw from it and share its position. The class's
 * lookup and creation calls go through paths, not through the open descriptor.
 */
#include "Directory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <Errors.h>
#include <File.h>

#include "HostPaths.h"
#include "VolumeTable.h"

BDirectory::BDirectory() : fDir(nullptr)
{}

// fDir must be null before the assignment runs, since Unset closes whatever stream it finds there.
BDirectory::BDirectory(const BDirectory& other) : BNode(), BEntryList(), fDir(nullptr)
{
	*this = other;
}

BDirectory::BDirectory(const entry_ref* ref) : fDir(nullptr)
{
	SetTo(ref);
}

BDirectory::BDirectory(const node_ref* ref) : fDir(nullptr)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) : fDir(nullptr)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path) : fDir(nullptr)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) : fDir(nullptr)
{
	SetTo(dir, path);
}

BDirectory::~BDirectory()
{
	if (fDir)
		closedir(fDir);
}

BDirectory& BDirectory::operator=(const BDirectory& other)
{
	if (this == &other)
		return *this;
	// The copy opens the path anew and takes no stream over, so its enumeration starts at the
	// first name wherever `other` stood. An uninitialised `other` leaves this object unset.
	Unset();
	if (other.InitCheck() == B_OK)
		SetTo(other.bekit_Path());
	return *this;
}

static status_t CheckDirectory(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return bekit::StatusFromErrno(errno);
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	if (!path || !path[0])
		return fCStatus = B_BAD_VALUE;
	std::string host = bekit::HostPathFor(path, true);
	// GetNextEntry counts on the directory's path being free of links, so they are resolved before
	// the open. When realpath fails, the unresolved path goes on and the open reports the error.
	char resolved[PATH_MAX];
	if (realpath(host.c_str(), resolved))
		host = resolved;
	status_t status = OpenHostPath(host, O_RDONLY | O_DIRECTORY);
	if (status != B_OK) {
		// With O_DIRECTORY the open itself fails with ENOTDIR on a plain file; only that status is
		// replaced by the kit's own, others pass through.
		if (status == bekit::StatusFromErrno(ENOTDIR))
			status = B_NOT_A_DIRECTORY;
		return fCStatus = status;
	}
	status = CheckDirectory(FD());
	if (status != B_OK) {
		Unset();
		return fCStatus = status;
	}
	return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	Unset();
	std::string path;
	status_t status = bekit::PathForRef(ref, &path);
	if (status != B_OK)
		return fCStatus = status;
	return SetTo(path.c_str());
}

status_t BDirectory::SetTo(const node_ref* ref)
{
	Unset();
	if (!ref)
		return fCStatus = B_BAD_VALUE;
	// Only volume roots can be found from a node number alone.
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ByDevice(ref->device);
	struct stat st;
	if (volume && stat(volume->root.c_str(), &st) == 0 && st.st_ino == ref->node)
		return SetTo(volume->root.c_str());
	return fCStatus = B_ENTRY_NOT_FOUND;
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (!entry)
		return fCStatus = B_BAD_VALUE;
	if (entry->InitCheck() != B_OK)
		return fCStatus = entry->InitCheck();
	return SetTo(entry->bekit_Path());
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path)
{
	Unset();
	if (!dir || dir->InitCheck() != B_OK || !path)
		return fCStatus = B_BAD_VALUE;
	return SetTo(dir->ChildPath(path).c_str());
}

void BDirectory::Unset()
{
	// closedir also closes the descriptor under the stream. That one is separate from the node's,
	// which is left to BNode::Unset.
	if (fDir)
		closedir(fDir);
	fDir = nullptr;
	BNode::Unset();
}

// `path` must not be null: its first byte is read unchecked. An absolute path ignores this
// directory altogether, so callers can be led outside it.
std::string BDirectory::ChildPath(const char* path) const
{
	if (path[0] == '/')
		return bekit::HostPathFor(path, true);
	return bekit::NormalizePath(bekit::JoinPath(bekit_Path(), path));
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (!entry)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	return entry->SetTo(bekit_Path());
}

bool BDirectory::IsRootDirectory() const
{
	if (InitCheck() != B_OK)
		return false;
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ForPath(bekit_Path());
	return volume && volume->root == bekit_Path();
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (!path || !entry)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	status_t status = entry->SetTo(ChildPath(path).c_str(), traverse);
	if (status != B_OK)
		return status;
	// Setting an entry can succeed for a name that does not exist, so existence is asked
	// separately and the entry is emptied again when nothing is there.
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

static bool FlavorMatches(const struct stat& st, int32 nodeFlags)
{
	if (S_ISDIR(st.st_mode))
		return nodeFlags & B_DIRECTORY_NODE;
	if (S_ISLNK(st.st_mode))
		return nodeFlags & B_SYMLINK_NODE;
	// Whatever is neither directory nor link counts as a file here, so sockets, pipes and devices
	// match B_FILE_NODE too.
	return nodeFlags & B_FILE_NODE;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (!path || !path[0] || InitCheck() != B_OK)
		return false;
	// lstat judges a link as a link: one that points to a directory matches B_SYMLINK_NODE, not
	// B_DIRECTORY_NODE, and a dangling link is still contained.
	struct stat st;
	if (lstat(ChildPath(path).c_str(), &st) != 0)
		return false;
	return FlavorMatches(st, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	if (!entry || entry->InitCheck() != B_OK || InitCheck() != B_OK)
		return false;
	// An entry anywhere below this directory counts.
	if (!bekit::PathIsWithin(entry->bekit_Path(), bekit_Path()))
		return false;
	struct stat st;
	if (lstat(entry->bekit_Path(), &st) != 0)
		return false;
	return FlavorMatches(st, nodeFlags);
}

status_t BDirectory::NextName(std::string* name)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// The stream gets a descriptor of its own, so reading names does not move the node's. Once
	// fdopendir succeeds the stream owns it and it must not be closed directly.
	if (!fDir) {
		int fd = open(bekit_Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return bekit::StatusFromErrno(errno);
		fDir = fdopendir(fd);
		if (!fDir) {
			close(fd);
			return bekit::StatusFromErrno(errno);
		}
	}
	for (;;) {
		// readdir returns null both at the end and on an error; only errno tells them apart, and
		// it is not reset on success. The plain end becomes B_ENTRY_NOT_FOUND.
		errno = 0;
		struct dirent* d = readdir(fDir);
		if (!d)
			return errno ? bekit::StatusFromErrno(errno) : B_ENTRY_NOT_FOUND;
		if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
			continue;
		*name = d->d_name;
		return B_OK;
	}
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (!entry)
		return B_BAD_VALUE;
	std::string name;
	status_t status = NextName(&name);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	// The directory's own path is resolved already.
	return entry->SetToHostPath(bekit::JoinPath(bekit_Path(), name), traverse, true);
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (!ref)
		return B_BAD_VALUE;
	std::string name;
	status_t status = NextName(&name);
	if (status != B_OK)
		return status;
	return bekit::RefForPath(bekit::JoinPath(bekit_Path(), name), ref);
}

status_t BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Without a stream there is nothing to do: the next NextName opens one at the beginning.
	if (fDir)
		rewinddir(fDir);
	return B_OK;
}

int32 BDirectory::CountEntries()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Counting uses the shared stream, so a half-read one must go back first or the names already
	// taken would be missed. The second rewind means a caller in the middle of an enumeration
	// starts over afterwards.
	Rewind();
	int32 count = 0;
	std::string name;
	while (NextName(&name) == B_OK)
		count++;
	Rewind();
	return count;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (!path || !path[0])
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	BFile local;
	BFile* target = file ? file : &local;
	// Unless failIfExists is set, a file already there is emptied. With a null `file` the result
	// is opened in `local` and closed on return.
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	return target->SetTo(ChildPath(path).c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (!path || !path[0])
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	std::string child = ChildPath(path);
	// Makes one level only: a missing parent or an existing name is an error, unlike in
	// create_directory.
	if (mkdir(child.c_str(), 0755) != 0)
		return bekit::StatusFromErrno(errno);
	if (dir)
		return dir->SetTo(child.c_str());
	return B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
	if (!path || !path[0])
		return B_BAD_VALUE;
	std::string host = bekit::HostPathFor(path, true);
	std::string partial;
	size_t pos = 0;
	// Makes each prefix in turn. For "/a/b" the search starts behind the leading slash, so the
	// prefixes are "/a" and then, with pos at npos, the whole "/a/b".
	while (pos != std::string::npos) {
		pos = host.find('/', pos + 1);
		partial = host.substr(0, pos);
		if (partial.empty())
			continue;
		// EEXIST is no proof of a directory, as a plain file gives it too; the stat after the loop
		// settles that for the last component.
		if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
			return bekit::StatusFromErrno(errno);
	}
	struct stat st;
	if (stat(host.c_str(), &st) != 0)
		return bekit::StatusFromErrno(errno);
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

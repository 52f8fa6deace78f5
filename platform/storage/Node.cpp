/*
 * Opens a file system node and serves its stat data and attributes, putting off the open where the
 * read cache allows it. Setting a node ends in an adopted cache hit, an open relative to a
 * directory handle, or an open by path, and each starts afresh through CloseNode. A deferred node
 * has status B_OK but no descriptor, so methods call Opened before they touch fFd. Attribute
 * writes and removals go through IndexSync, reads through ReadCache or AttrStore. Const methods
 * may therefore still fill in the descriptor, the status and the index path.
 */
#include "Node.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <String.h>

#include "AttrStore.h"
#include "DirectoryHandles.h"
#include "HostPaths.h"
#include "IndexSync.h"
#include "ReadCache.h"

BNode::BNode()
	: fCStatus(B_NO_INIT), fFd(-1), fFdIsPath(false), fDeferred(false), fHitUnused(false),
	  fAttrCursor(0), fAttrsListed(false), fReads(0), fInode(0), fTakesIn(0)
{}

BNode::BNode(const entry_ref* ref) : BNode()
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry) : BNode()
{
	SetTo(entry);
}

BNode::BNode(const char* path) : BNode()
{
	SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path) : BNode()
{
	SetTo(dir, path);
}

// Delegates to the default constructor first, because the assignment closes whatever fFd holds and
// must find -1 there.
BNode::BNode(const BNode& other) : BNode()
{
	*this = other;
}

BNode::~BNode()
{
	CloseNode();
}

// Copies the state of the opening but not the attribute listing or the read cache handle: the copy
// lists names from the start and has a handle of its own from CloseNode.
BNode& BNode::operator=(const BNode& other)
{
	if (this == &other)
		return *this;
	CloseNode();
	fCStatus = other.fCStatus;
	fPath = other.fPath;
	fIndexPath = other.fIndexPath;
	fFdIsPath = other.fFdIsPath;
	// A deferred copy opens the file itself when it needs it.
	fDeferred = other.fDeferred;
	if (other.fFd >= 0) {
		// Each object closes its own descriptor, so the number cannot simply be shared.
		fFd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
		if (fFd < 0) {
			fCStatus = bekit::StatusFromErrno(errno);
			fPath.clear();
		}
	}
	return *this;
}

// Brings every field back to the unopened state. It ends with B_NO_INIT, so callers set their own
// status after it, not before.
void BNode::CloseNode()
{
	if (fHitUnused)
		bekit::ReadCache::DescriptorUnused();
	fHitUnused = false;
	fDeferred = false;
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fFdIsPath = false;
	fPath.clear();
	fIndexPath.clear();
	fAttrNames.clear();
	fAttrCursor = 0;
	fAttrsListed = false;
	fInode = 0;
	fTakesIn = 0;
	// A new handle for each opening: what was kept for the last one is not this one's.
	bekit::ReadCache::ForgetNode(fReads);
	fReads = bekit::ReadCache::NodeHandle();
	fCStatus = B_NO_INIT;
}

void BNode::Unset()
{
	CloseNode();
}

status_t BNode::InitCheck() const
{
	return fCStatus;
}

// `hostPath` must not refer to this node's fPath, which CloseNode clears before the open reads it.
status_t BNode::OpenHostPath(const std::string& hostPath, int flags, mode_t mode)
{
	CloseNode();
	int fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
	bool isPath = false;
	// Only read-only, non-blocking opens, the kind SetTo asks for, fall back to O_PATH. O_RDONLY
	// is 0 on Linux, so it has to be compared under the O_ACCMODE mask rather than tested as a
	// bit.
	if (fd < 0 && errno == EACCES && (flags & O_NONBLOCK) && (flags & O_ACCMODE) == O_RDONLY) {
		// Attributes of a node we may not read are still reachable by path.
		fd = open(hostPath.c_str(), O_PATH | O_CLOEXEC);
		isPath = true;
	}
	if (fd < 0)
		return fCStatus = bekit::StatusFromErrno(errno);
	fFd = fd;
	fFdIsPath = isPath;
	fPath = hostPath;
	return fCStatus = B_OK;
}

// Tries to set the node from the read cache. On false the node is untouched and the caller opens
// the entry itself; on true it has either a descriptor or the deferred mark.
bool BNode::AdoptConfirmedEntry(const entry_ref* ref, bool mayDefer, bool* regularFile)
{
	uint64 reads = bekit::ReadCache::NodeHandle();
	bool deferred = false;
	bool regular = false;
	int fd = bekit::ReadCache::TakeHit(ref, reads, mayDefer, &deferred, &regular);
	if (fd < 0 && !deferred)
		return false;
	// Closed only after the hit is certain. CloseNode also assigns a new handle, so `reads`, the
	// one given to TakeHit, has to be stored after it.
	CloseNode();
	fFd = fd;
	fDeferred = deferred;
	fHitUnused = !deferred;
	fReads = reads;
	if (regularFile)
		*regularFile = regular;
	// Written over the last path: a node set to hit after hit keeps one buffer.
	fPath.assign(ref->bekit_directory_path());
	// An empty name means the directory itself. "/a" and "b" give "/a/b", while "/" and "b" give
	// "/b" because the slash is already there.
	if (ref->name[0] != '\0') {
		if (!fPath.empty() && fPath.back() != '/')
			fPath.push_back('/');
		fPath.append(ref->name);
	}
	fCStatus = B_OK;
	return true;
}

// Makes sure a deferred node has its descriptor and returns the node's status. Without a deferred
// open it just reports fCStatus, so calling it again costs nothing.
status_t BNode::Opened() const
{
	// Written only when set, so that const calls on a node shared between threads write
	// nothing.
	if (fHitUnused)
		fHitUnused = false;
	if (!fDeferred || fCStatus != B_OK)
		return fCStatus;
	// Cleared before the attempt, so the open is tried once; a failure stays in fCStatus for later
	// calls.
	fDeferred = false;
	bekit::ReadCache::DeferredOpened();
	int fd = open(fPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return fCStatus = bekit::StatusFromErrno(errno);
	// The path may name something else by now, so the type is checked on the descriptor itself: a
	// directory gives B_IS_A_DIRECTORY, other kinds that are not regular files B_BAD_TYPE.
	struct stat st;
	status_t status = B_OK;
	if (fstat(fd, &st) != 0)
		status = bekit::StatusFromErrno(errno);
	else if (!S_ISREG(st.st_mode))
		status = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
	if (status != B_OK) {
		close(fd);
		return fCStatus = status;
	}
	fFd = fd;
	return B_OK;
}

status_t BNode::SetTo(const entry_ref* ref)
{
	if (AdoptConfirmedEntry(ref))
		return B_OK;
	return OpenRef(ref, O_RDONLY | O_NONBLOCK);
}

status_t BNode::OpenRef(const entry_ref* ref, int flags, mode_t mode)
{
	CloseNode();
	std::string path;
	std::shared_ptr<const bekit::DirectoryHandle> handle;
	status_t status = bekit::DirectoryForRef(ref, &path, &handle);
	if (status != B_OK)
		return fCStatus = status;
	// With no directory handle to open from, the full path is opened instead.
	if (!handle)
		return OpenHostPath(path, flags, mode);
	bool isPath = false;
	int fd = bekit::AtRef(ref, path, &handle, [&](int dirFd, const char* name) {
		int opened = openat(dirFd, name, flags | O_CLOEXEC, mode);
		if (opened < 0 && errno == EACCES && (flags & O_NONBLOCK)
			&& (flags & O_ACCMODE) == O_RDONLY) {
			// Attributes of a node we may not read are still reachable by path.
			opened = openat(dirFd, name, O_PATH | O_CLOEXEC);
			isPath = opened >= 0;
		}
		return opened;
	});
	if (fd < 0)
		return fCStatus = bekit::StatusFromErrno(errno);
	fFd = fd;
	fFdIsPath = isPath;
	fPath = path;
	return fCStatus = B_OK;
}

status_t BNode::SetTo(const BEntry* entry)
{
	// The old node is closed on bad input too, so a failed SetTo does not leave the last file in
	// use. A null entry gives B_BAD_VALUE, an unset one its own error.
	if (!entry || entry->InitCheck() != B_OK) {
		CloseNode();
		return fCStatus = entry ? entry->InitCheck() : B_BAD_VALUE;
	}
	return OpenHostPath(entry->bekit_Path(), O_RDONLY | O_NONBLOCK);
}

status_t BNode::SetTo(const char* path)
{
	if (!path || !path[0]) {
		CloseNode();
		return fCStatus = B_BAD_VALUE;
	}
	return OpenHostPath(bekit::CanonicalEntryPath(bekit::HostPathFor(path, true)),
		O_RDONLY | O_NONBLOCK);
}

status_t BNode::SetTo(const BDirectory* dir, const char* path)
{
	if (!dir || dir->InitCheck() != B_OK || !path) {
		CloseNode();
		return fCStatus = B_BAD_VALUE;
	}
	// An absolute path does not depend on `dir`, although `dir` must still be valid.
	if (path[0] == '/')
		return SetTo(path);
	return OpenHostPath(
		bekit::CanonicalEntryPath(bekit::NormalizePath(bekit::JoinPath(dir->bekit_Path(), path))),
		O_RDONLY | O_NONBLOCK);
}

status_t BNode::GetStat(struct stat* st) const
{
	if (Opened() != B_OK)
		return fCStatus;
	if (!st)
		return B_BAD_VALUE;
	// fstat also works on an O_PATH descriptor, so fFdIsPath makes no difference here.
	if (fstat(fFd, st) != 0)
		return bekit::StatusFromErrno(errno);
	return B_OK;
}

status_t BNode::GetNodeRef(node_ref* ref) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	if (!ref)
		return B_BAD_VALUE;
	ref->device = bekit::DeviceForPath(fPath);
	ref->node = st.st_ino;
	return B_OK;
}

status_t BNode::SetPermissions(mode_t permissions)
{
	if (Opened() != B_OK)
		return fCStatus;
	// fchmod refuses an O_PATH descriptor, so that case goes by path. The mask drops the file type
	// bits: 0100644 becomes 0644.
	int result =
		fFdIsPath ? chmod(fPath.c_str(), permissions & 07777) : fchmod(fFd, permissions & 07777);
	return result == 0 ? B_OK : bekit::StatusFromErrno(errno);
}

status_t BNode::Sync()
{
	if (Opened() != B_OK)
		return fCStatus;
	// fsync would fail on an O_PATH descriptor, so such a node reports B_OK without a flush.
	if (!fFdIsPath && fsync(fFd) != 0)
		return bekit::StatusFromErrno(errno);
	return B_OK;
}

// The path the index knows the node by. Its directory was resolved when the node was
// opened; only a link as the leaf needs resolving (once per node).
const std::string& BNode::IndexPath() const
{
	// Empty means not worked out yet. If realpath fails, as for a dangling link, the unresolved
	// path is kept.
	if (fIndexPath.empty()) {
		struct stat st;
		char resolved[PATH_MAX];
		if (lstat(fPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
			&& realpath(fPath.c_str(), resolved))
			fIndexPath = resolved;
		else
			fIndexPath = fPath;
	}
	return fIndexPath;
}

// Builds the complete new value, then hands it to IndexSync. Offset 0 replaces the old value
// outright, so writing 4 bytes there over 10 leaves 4; a larger offset merges with what is stored.
ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	size_t length)
{
	if (Opened() != B_OK)
		return fCStatus;
	if ((!buffer && length > 0) || offset < 0)
		return B_BAD_VALUE;
	status_t status = bekit::AttrStore::CheckName(name, type);
	if (status != B_OK)
		return status;
	// An O_PATH descriptor cannot be used for reading or writing, so -1 is passed and the path
	// stands in for it.
	int fd = fFdIsPath ? -1 : fFd;
	bekit::AttrStore store(fd, fPath, &fTakesIn);
	std::string value;
	if (offset > 0) {
		// Writing past the start keeps the bytes before it.
		status = store.Get(name, &value);
		if (status != B_OK && status != B_ENTRY_NOT_FOUND)
			return status;
		// Grows but never shrinks: 4 bytes at offset 6 of a 3-byte value make 10, with bytes 3 to
		// 5 zero, while 2 bytes at offset 1 of an 8-byte value keep the last five.
		if (value.size() < size_t(offset) + length)
			value.resize(size_t(offset) + length, '\0');
		if (length > 0)
			memcpy(value.data() + offset, buffer, length);
	} else if (length > 0)
		value.assign(static_cast<const char*>(buffer), length);
	status = bekit::IndexSync::WriteAttr(IndexPath(), fd, name, type, value, &fInode, &fTakesIn);
	if (status != B_OK)
		return status;
	return ssize_t(length);
}

ssize_t BNode::ReadAttr(const char* name, type_code /*type*/, off_t offset, void* buffer,
	size_t length) const
{
	// Checks the status without Opened, so a value kept by GetAttrInfo can be returned while a
	// deferred node stays unopened.
	if (fCStatus != B_OK)
		return fCStatus;
	if (!name || !name[0] || offset < 0 || (!buffer && length > 0))
		return B_BAD_VALUE;
	std::string value;
	if (!bekit::ReadCache::TakeReported(fReads, name, &value)) {
		if (Opened() != B_OK)
			return fCStatus;
		bekit::AttrStore store(fFdIsPath ? -1 : fFd, fPath, &fTakesIn);
		status_t status = store.Get(name, &value);
		if (status != B_OK)
			return status;
	}
	// Reading at or past the end gives 0 bytes, not an error. It also keeps the subtraction below
	// from wrapping: 10 bytes stored, offset 8 and length 5 copy 2.
	if (size_t(offset) >= value.size())
		return 0;
	size_t count = std::min(length, value.size() - size_t(offset));
	if (count > 0)
		memcpy(buffer, value.data() + offset, count);
	return ssize_t(count);
}

status_t BNode::RemoveAttr(const char* name)
{
	if (Opened() != B_OK)
		return fCStatus;
	if (!name || !name[0])
		return B_BAD_VALUE;
	return bekit::IndexSync::RemoveAttr(IndexPath(), fFdIsPath ? -1 : fFd, name, &fTakesIn);
}

// Copies the value under the new name, then removes the old one. The removal comes last, so a
// failed write leaves the old attribute in place.
status_t BNode::RenameAttr(const char* oldName, const char* newName)
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (!oldName || !newName)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = GetAttrInfo(oldName, &info);
	if (status != B_OK)
		return status;
	std::string value(size_t(info.size), '\0');
	ssize_t got = ReadAttr(oldName, info.type, 0, value.data(), value.size());
	if (got < 0)
		return status_t(got);
	// The value may have become shorter since its size was asked, so only the bytes really read
	// are written.
	value.resize(size_t(got));
	ssize_t wrote = WriteAttr(newName, info.type, 0, value.data(), value.size());
	if (wrote < 0)
		return status_t(wrote);
	return RemoveAttr(oldName);
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (fCStatus != B_OK)
		return fCStatus;
	if (!name || !name[0] || !info)
		return B_BAD_VALUE;
	size_t size;
	if (bekit::ReadCache::ReportValue(fReads, name, &info->type, &size)) {
		info->size = off_t(size);
		return B_OK;
	}
	if (Opened() != B_OK)
		return fCStatus;
	bekit::AttrStore store(fFdIsPath ? -1 : fFd, fPath, &fTakesIn);
	// Taken before the value is read, so the stamp kept with the value is not later than the read.
	bekit::ReadCache::Stamp stamp = bekit::ReadCache::Stamp::Now();
	std::string value;
	status_t status = store.Get(name, &value);
	if (status != B_OK)
		return status;
	type_code type;
	status = store.GetType(name, &type);
	if (status != B_OK)
		return status;
	info->type = type;
	info->size = off_t(value.size());
	// Keeps the value for a ReadAttr of the same name, the pair of calls ReadAttrString and
	// RenameAttr make.
	bekit::ReadCache::KeepReported(fReads, name, type, std::move(value), stamp);
	return B_OK;
}

// Walks a list of names taken at the first call; names added later show only after RewindAttrs.
// `buffer` must have room for B_ATTR_NAME_LENGTH bytes.
status_t BNode::GetNextAttrName(char* buffer)
{
	if (!buffer)
		return B_BAD_VALUE;
	if (Opened() != B_OK)
		return fCStatus;
	if (!fAttrsListed) {
		std::vector<std::string> names;
		status_t status = bekit::AttrStore(fFdIsPath ? -1 : fFd, fPath, &fTakesIn).List(&names);
		if (status != B_OK)
			return status;
		fAttrNames.clear();
		// The names lie end to end, each with its null: "ab" and "c" take 5 bytes, and the cursor
		// goes 0, 3, 5, where 5 is the end.
		for (const std::string& n : names) {
			fAttrNames += n;
			fAttrNames += '\0';
		}
		fAttrCursor = 0;
		fAttrsListed = true;
	}
	if (fAttrCursor >= fAttrNames.size()) {
		buffer[0] = '\0';
		return B_ENTRY_NOT_FOUND;
	}
	const char* name = fAttrNames.c_str() + fAttrCursor;
	size_t length = strlen(name);
	fAttrCursor += length + 1;
	// Longer names are cut to leave room for the null; the cursor has already moved by the full
	// length.
	size_t copy = std::min(length, size_t(B_ATTR_NAME_LENGTH - 1));
	memcpy(buffer, name, copy);
	buffer[copy] = '\0';
	return B_OK;
}

status_t BNode::RewindAttrs()
{
	if (fCStatus != B_OK)
		return fCStatus;
	// Drops the list instead of only moving the cursor, so the next call reads the names again.
	fAttrsListed = false;
	fAttrCursor = 0;
	return B_OK;
}

status_t BNode::bekit_KeptReason() const
{
	if (Opened() != B_OK)
		return fCStatus;
	return bekit::AttrStore(fFdIsPath ? -1 : fFd, fPath, &fTakesIn).KeptReason();
}

status_t BNode::WriteAttrString(const char* name, const BString* data)
{
	if (!data)
		return B_BAD_VALUE;
	// The terminating null is stored too: "abc" takes 4 bytes, and an empty string 1.
	ssize_t wrote = WriteAttr(name, B_STRING_TYPE, 0, data->String(), size_t(data->Length()) + 1);
	return wrote < 0 ? status_t(wrote) : B_OK;
}

status_t BNode::ReadAttrString(const char* name, BString* result) const
{
	if (!result)
		return B_BAD_VALUE;
	attr_info info;
	status_t status = GetAttrInfo(name, &info);
	if (status != B_OK)
		return status;
	std::string value(size_t(info.size), '\0');
	ssize_t got = ReadAttr(name, info.type, 0, value.data(), value.size());
	if (got < 0)
		return status_t(got);
	value.resize(size_t(got));
	// c_str stops at the first null, so a stored terminator does not count, and a value without
	// one reads just as well.
	result->SetTo(value.c_str());
	return B_OK;
}

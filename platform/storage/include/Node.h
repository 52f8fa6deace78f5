// BNode: a file, directory or link in the file system, with its typed attributes.
//
// Attribute NAME is stored in the extended attribute "user.NAME", holding exactly the
// attribute's bytes, so host tools see the same value. A type other than B_STRING_TYPE is
// recorded in "user.bekit.type.NAME" (the four type bytes, most significant first); no
// record means B_STRING_TYPE. The type records are not listed as attributes.
// Writes and removals keep the volume's attribute indexes current (see AttrIndex.h): when
// the index cannot be updated, the call fails and the attribute is left as it was.
#pragma once

#include <string>

#include <sys/stat.h>

#include <EntryRef.h>
#include <StorageDefs.h>
#include <SupportDefs.h>
#include <fs_attr.h>

class BDirectory;
class BEntry;
class BString;

class BNode {
public:
	BNode();
	BNode(const entry_ref* ref);
	BNode(const BEntry* entry);
	BNode(const char* path);
	BNode(const BDirectory* dir, const char* path);
	BNode(const BNode& other);
	virtual ~BNode();

	BNode& operator=(const BNode& other);

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* dir, const char* path);
	virtual void Unset();
	status_t InitCheck() const;

	status_t GetStat(struct stat* st) const;
	status_t GetNodeRef(node_ref* ref) const;
	status_t Sync();
	// The node's permission bits (the low twelve bits of st_mode), as chmod sets them.
	status_t SetPermissions(mode_t permissions);

	// Writes `length` bytes at `offset` (offset 0 replaces the whole value). Answers the
	// bytes written or a negative status.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
		size_t length);
	// Answers the bytes read (at most length) or a negative status; `type` is not checked.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
		size_t length) const;
	status_t RemoveAttr(const char* name);
	status_t RenameAttr(const char* oldName, const char* newName);
	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// Copies the next attribute name (buffer of B_ATTR_NAME_LENGTH bytes); B_ENTRY_NOT_FOUND
	// after the last.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	// A B_STRING_TYPE attribute with its terminating NUL.
	status_t WriteAttrString(const char* name, const BString* data);
	// Reads a string attribute up to its first NUL.
	status_t ReadAttrString(const char* name, BString* result) const;

	// bekit: why attribute writes to this node are kept in the user's own index rather
	// than on the file: B_READ_ONLY_DEVICE, B_PERMISSION_DENIED (another user's file) or
	// B_UNSUPPORTED (a file system without user attributes); B_OK when the file takes them.
	status_t bekit_KeptReason() const;

	// bekit: the host path the node was opened by ("" when not initialised).
	const char* bekit_Path() const { return fPath.c_str(); }

protected:
	// Opens `hostPath` for a subclass: flags as for open(2); O_NOFOLLOW is not implied.
	status_t OpenHostPath(const std::string& hostPath, int flags, mode_t mode = 0644);
	void CloseNode();
	int FD() const { return fFd; }
	// Whether the node was opened by path only (O_PATH), for want of read permission.
	bool OpenedByPathOnly() const { return fFdIsPath; }
	// Starts from the descriptor and values of the hit a query just confirmed on this
	// thread when that is `ref` (the kit's read cache); false, and nothing changed, otherwise.
	// With `mayDefer` (a regular file wanted read-only), a regular file's hit read by path is
	// taken too: the node is then deferred, open to the hit's values, and opens the file read
	// only and non-blocking when anything else is asked of it. `*regularFile` says whether the
	// node is known to be a regular file.
	bool AdoptConfirmedEntry(const entry_ref* ref, bool mayDefer = false,
		bool* regularFile = nullptr);
	// The node's status once its descriptor is there to be used: a deferred node opens its
	// file here (and fails as opening it would have, a file that is no longer regular with
	// B_IS_A_DIRECTORY or B_BAD_TYPE).
	status_t Opened() const;
	// Opens the entry a ref names, from its directory's handle where there is one; flags as
	// for OpenHostPath.
	status_t OpenRef(const entry_ref* ref, int flags, mode_t mode = 0644);

	mutable status_t fCStatus;

private:
	const std::string& IndexPath() const;

	// Opened late for a deferred node (Opened()), which is why these change in const calls.
	mutable int fFd;
	mutable bool fFdIsPath;
	mutable bool fDeferred;
	// Set while the descriptor of a query's hit has not been needed (ReadCache.h).
	mutable bool fHitUnused;
	std::string fPath;
	mutable std::string fIndexPath;
	std::string fAttrNames;
	size_t fAttrCursor;
	bool fAttrsListed;
	// This opening's handle in the kit's read cache, where values read for the calls that
	// follow (GetAttrInfo's for ReadAttr) are kept.
	uint64 fReads;
	// The inode behind fFd, once an indexed write needed it (0 before).
	int64 fInode;
	// The file scope in which fFd was seen to take attributes itself (0: none), so the
	// calls that follow in it need not look again (AttrStore.h).
	mutable uint64 fTakesIn;
};

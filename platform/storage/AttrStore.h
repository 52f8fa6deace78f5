// Where a node's attributes are, and their raw storage there: the one place that decides
// between the file and the user's own store.
//
// A node that takes user attributes (KeptAttributes::NodeTakes: the caller's own writable
// file on a writable file system with user attributes) has them in its extended attributes
// (the layout is described in Node.h), and nothing else is looked at. Any other node is
// read from both: a value kept for it in the user's index (KeptAttributes.h) overrides the
// file's own. A write goes to the file when the file takes it and to the store when the
// file refuses it (no permission, a read-only or attribute-less file system); a write of
// what the file itself already holds keeps nothing, and a write the file took forgets what
// was kept, so the two never disagree.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

#include <SupportDefs.h>

#include "KeptAttributes.h"

namespace bekit {

class AttrStore {
public:
	// Uses `fd` when it is a real descriptor (>= 0), else the path without following a
	// final symbolic link. The path is not copied: it must outlive the store.
	AttrStore(int fd, const std::string& path) : fFd(fd), fPath(path) {}
	// `mayBeKept` false: the caller knows nothing is kept on the node's volume (a query
	// that looked after reading its rows, index/KeptTable.h), so the node is taken to
	// carry its attributes itself without a look at it. Only for reads.
	// `session`, when given, reads what is kept (KeptAttributes::Session).
	AttrStore(int fd, const std::string& path, bool mayBeKept,
		KeptAttributes::Session* session = nullptr)
		: fFd(fd), fPath(path), fSession(session)
	{
		fPlace.resolved = !mayBeKept;
	}
	// `verdict` is the open node's own record of the scope (KeptAttributes::CurrentScope)
	// in which its descriptor was seen to take attributes itself, 0 for none: within that
	// scope the next stores of the node take that for granted instead of looking again
	// (a stat and the owner's rights per call, which a writer of many files pays many
	// times per file). It is sound because
	//   - a descriptor stays on its inode and its mount, so only the owner, the mode or
	//     the mount's flags can change under it, and an earlier look was only ever as
	//     good as the moment it was made: the old look per call raced the same changes;
	//   - a write or removal the file refuses while taken for granted is looked at afresh
	//     and tried again, so it ends exactly as a look at that moment would have (kept
	//     in the user's store where the file refuses it now);
	//   - a read taken for granted may miss a value another program kept for the file
	//     since it stopped taking attributes, which the scope's reads of what is kept
	//     miss just the same: such changes are seen from the next scope on.
	// Outside a scope, or on a store without a descriptor, every store looks.
	AttrStore(int fd, const std::string& path, uint64* verdict)
		: fFd(fd), fPath(path), fVerdict(verdict)
	{}
	AttrStore(int fd, std::string&& path) = delete;
	AttrStore(int fd, std::string&& path, uint64* verdict) = delete;
	AttrStore(int fd, std::string&& path, bool mayBeKept,
		KeptAttributes::Session* session = nullptr) = delete;

	// B_ENTRY_NOT_FOUND when there is no such attribute (also where the file system has no
	// user attributes); the file's own absence answers the errno's status.
	status_t Get(const char* name, std::string* value) const;
	// B_STRING_TYPE when no type is recorded.
	status_t GetType(const char* name, type_code* type) const;
	// `typeRecordMayExist` false skips clearing the type record for a string (the caller
	// knows there is none).
	// Set and Remove move the read cache's generation on (ReadCache::WriteMark).
	status_t Set(const char* name, type_code type, const std::string& value,
		bool typeRecordMayExist = true) const;
	status_t Remove(const char* name) const;
	// Attribute names in the file system's order, type records left out.
	status_t List(std::vector<std::string>* names) const;
	// The raw list of extended attribute names (NUL-separated), for callers that look for
	// several attributes at once.
	status_t RawList(std::string* list) const;
	// Whether the node holds the attribute's value and its type record: one listing, which
	// unlike a removal of a record that is not there takes no journal handle.
	status_t Probe(const char* name, bool* valueExists, bool* typeRecordExists) const;

	// B_OK for a name that can be stored with this type; B_BAD_VALUE for an empty or
	// reserved name, B_NAME_TOO_LONG past the host's limit.
	static status_t CheckName(const char* name, type_code type);
	// The host keys of an attribute's value and of its type record: a prefix and the name.
	static constexpr char kValueKeyPrefix[] = "user.";
	static constexpr char kTypeKeyPrefix[] = "user.bekit.type.";
	static std::string ValueKey(const char* name) { return std::string(kValueKeyPrefix) + name; }
	static std::string TypeKey(const char* name) { return std::string(kTypeKeyPrefix) + name; }

	// Why this node's writes are kept in the user's index rather than on the file
	// (KeptAttributes::Reason); B_OK when they go to the file.
	status_t KeptReason() const;
	// Whether the node's attributes are read from the user's store too (it does not take
	// them itself).
	bool ReadsKept() const { return !Where().takes; }
	// Moves kept values found under the file's old path (it was renamed) to its path, so
	// that they stay its own when it gets values of its own here. For writers holding the
	// index's write lock (a walk's transaction) or about to write anyway.
	status_t AdoptKept() const;

	// What an attribute was, to put it back after a failed update.
	struct Snapshot {
		bool exists = false;
		type_code type = 0;
		std::string value;
	};
	status_t Take(const char* name, Snapshot* snapshot) const;
	void Restore(const char* name, const Snapshot& snapshot) const;

private:
	// The node's stat and, for a node that does not take attributes itself, what is kept
	// for it; looked up on first need, once per store.
	struct Place {
		bool resolved = false;
		bool takes = true;
		// What reading the store answered: a node whose kept values cannot be read has
		// attributes nobody can tell, which every read says.
		status_t keptStatus = B_OK;
		// Whether st and mount were looked up (not so when the verdict stood for them).
		bool looked = false;
		struct stat st {};
		uint64 mount = 0;
		std::vector<KeptValue> kept;
		// Where the kept values were found when not under this path (a renamed file).
		std::string keptFrom;
	};
	Place& Where() const;
	// After a refusal while the verdict stood for a look: drops it and looks, so the call
	// can be tried again as a look would have placed it. False when there was a look.
	bool LookAgain() const;
	// The kept entry of `name`, or null.
	KeptValue* KeptOf(const char* name) const;
	status_t Keep(const KeptValue& value) const;
	status_t Unkeep(const char* name) const;

	// The file's own extended attributes.
	status_t FileGet(const char* name, std::string* value) const;
	status_t FileGetType(const char* name, type_code* type) const;
	status_t FileRawList(std::string* list) const;
	// Answers -1 with errno set, as the calls do.
	int FileSet(const char* name, type_code type, const std::string& value,
		bool typeRecordMayExist) const;
	int FileRemove(const char* name) const;

	int fFd;
	const std::string& fPath;
	KeptAttributes::Session* fSession = nullptr;
	uint64* fVerdict = nullptr;
	mutable Place fPlace;
};

}  // namespace bekit

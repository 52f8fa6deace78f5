// Attributes of files that refuse them, kept in the user's own index database of the
// file's volume: another user's file, a read-only mount or image, a file system without
// user attributes. AttrStore alone decides, per node, whether its attributes are on the
// file or kept here; everything above it (BNode, queries and their confirmation, reindex,
// the keeper) sees a kept attribute as the file's own.
//
// A kept attribute belongs to the file by its identity and stamp: the stored path (as the
// index stores paths, relative to the volume's root) with the inode, size and
// modification time the file had when it was written. A value whose file no longer shows
// that stamp (new content, another file put in its place) is no longer read. A file
// renamed within the volume keeps its inode, size and modification time: its kept values
// are found by those when its new path has none and the old path no longer holds it, and
// move to the new path with the next write there or the next walk that reads it (reindex,
// the keeper). On
// FUSE file systems inode numbers are made per mount, so there the path, size and
// modification time alone say which file it is. A change of owner or mode, which moves
// only the change time, keeps them.
//
// How the keys meet the places music is kept:
//   another user's folder, a read-only bind mount   path, inode, size, mtime hold as long as
//                                                    the owner leaves the file alone
//   the owner rewrites or retags the file            size or mtime moves: the value lapses,
//                                                    as the file's own would be rewritten
//   the owner renames it within the volume           found by inode, size and mtime
//   a squashfs or ISO image mounted again            its inode numbers are the image's own
//   FUSE (fuse-zip, sshfs) mounted again             inodes are made anew; path, size and
//                                                    mtime still hold
//   the disk unmounted and mounted again             the volume is offline meanwhile
//                                                    (VolumePresence.h): nothing dropped
//   a copy with plain cp                             another inode, another path: the copy
//                                                    has none, as extended attributes are
//                                                    lost the same way
//
// A kept value overrides the file's own attribute of that name; a kept removal (`present`
// false) hides one the file holds and may not lose.
//
// Reads go through a connection of their own per database, which never waits for the
// index connection's lock (reindex reads files on several threads while one of them holds
// it). Writes go through the index connection, inside the transaction it has open, so a
// kept value and its index row commit together.
//
// Threads: any.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <SupportDefs.h>

namespace bekit {

struct VolumeInfo;

struct KeptValue {
	std::string name;
	type_code type = 0;
	std::string value;
	bool present = true;
};

class KeptAttributes {
public:
	// A query's reads of one volume's kept values: one read transaction on a connection of
	// the session's own, taken anew by Renew, which the query calls after reading each
	// batch of rows (so the values it reads are never older than the rows they confirm).
	// Many reads then cost one lock. One thread's.
	class Session {
	public:
		explicit Session(const VolumeInfo& volume);
		~Session();
		Session(const Session&) = delete;
		Session& operator=(const Session&) = delete;
		void Renew();

	private:
		friend class KeptAttributes;
		struct Connection;
		std::unique_ptr<Connection> fConnection;
	};

	// The node's stat and the id of the mount it is reached through (by `fd` when it is a
	// descriptor, else by `path`, not following a final link): a bind mount shares its
	// file system's device number but may be read-only where the file system is not.
	// False with errno set when the node cannot be looked at.
	static bool Look(int fd, const std::string& path, struct stat* st, uint64* mount);

	// Whether the node, as `st` shows it, takes user attributes itself: a node of the caller
	// (or any node for root) with its owner's write permission, on a writable file system
	// that has user attributes. Symbolic links always answer true (they have no user
	// attributes anywhere). A node that does not is asked of the store too.
	static bool NodeTakes(const std::string& path, const struct stat& st, uint64 mount);
	// Why a node's attributes are kept rather than on the file, for messages:
	// B_READ_ONLY_DEVICE, B_UNSUPPORTED (no user attributes there) or B_PERMISSION_DENIED;
	// B_OK when the node takes them itself.
	static status_t Reason(const std::string& path, const struct stat& st, uint64 mount);
	// Whether a write that failed with `error` was refused for a reason the store answers.
	static bool IsRefusal(int error);
	// Notes that the file system of `st` refused an attribute the probe said it takes.
	static void NoteUnsupported(const struct stat& st, uint64 mount);

	// The kept values of the node at `path` (none when its volume has no index).
	// While one lives on a thread, the kept values of the last file read there are kept
	// for that thread's next reads of the same file as it is (same inode, size and
	// modification time), and its own writes update them: a writer that compares a file's
	// values and then writes them (tagwright) reads them once. What another process keeps
	// for that file meanwhile is seen from the next scope on.
	class FileScope {
	public:
		FileScope();
		~FileScope();
		FileScope(const FileScope&) = delete;
		FileScope& operator=(const FileScope&) = delete;
	};
	// The outermost FileScope open on this thread, as a number no other scope (on any
	// thread) has had; 0 outside one. What a node was seen to be is reused within it
	// (AttrStore's verdict).
	static uint64 CurrentScope();

	// With `session` (of the node's volume), through it. `from`, when given, receives the
	// host path the values were found under when that is not `path` (a renamed file's).
	static status_t Read(const std::string& path, const struct stat& st, uint64 mount,
		std::vector<KeptValue>* values, Session* session = nullptr, std::string* from = nullptr);
	// Moves what is kept under `from` (a renamed file's old path) to `path`.
	static status_t Adopt(const std::string& from, const std::string& path);
	// Keeps `value` for the node (creating the volume's index database if need be);
	// B_UNSUPPORTED when the node is on no volume.
	static status_t Put(const std::string& path, const struct stat& st, uint64 mount,
		const KeptValue& value);
	// Forgets the node's kept value of `name`.
	static status_t Forget(const std::string& path, const char* name);
	// Closes the read connections nobody is using (AttrIndex::CloseUnused).
	static void CloseReaders();

private:
	static status_t ReadStored(const std::string& path, const struct stat& st, uint64 mount,
		std::vector<KeptValue>* values, Session* session, std::string* from);
};

}  // namespace bekit

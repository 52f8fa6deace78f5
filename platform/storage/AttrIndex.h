// The attribute index of one volume: an SQLite database, one connection per process.
//
// Schema (PRAGMA user_version 3; older databases are brought up to it on opening):
//   indexes(name BLOB PRIMARY KEY, type INTEGER, flags INTEGER,
//           created INTEGER, modified INTEGER)            -- one row per index (seconds)
//   entries(attr BLOB, path BLOB, inode INTEGER, type INTEGER, value BLOB,
//           -- path relative to the volume's root ("." for the root itself)
//           PRIMARY KEY (path, attr))                      -- one row per indexed attribute;
//                                                          -- the key serves removal, rename
//                                                          -- and reindex of a tree
//   entries_by_value ON entries(attr, value, path, inode, type)
//                                                          -- query candidates, in order,
//                                                          -- read from the index alone
//   intents(id INTEGER PRIMARY KEY, owner BLOB, path BLOB, tree INTEGER)
//                                                          -- changes under way (below)
//   stamps(path BLOB PRIMARY KEY, inode INTEGER, size INTEGER, mtime INTEGER,
//          ctime INTEGER, taken INTEGER,                   -- per file, what the last reader
//          tagged INTEGER DEFAULT 0)                       -- saw with its rows right, and
//                                                          -- whether it read the tags too
//                                                          -- (FileStamp.h; nanoseconds;
//                                                          -- `tagged` is added to files
//                                                          -- made without it, version kept)
//   kept(path BLOB, attr BLOB, type INTEGER, value BLOB, present INTEGER,
//        inode INTEGER, size INTEGER, mtime INTEGER,      -- attributes of files that refuse
//        PRIMARY KEY (path, attr))                        -- them, with the stamp of the
//   kept_by_file ON kept(inode, size, mtime)              -- file they belong to
//                                                          -- (KeptAttributes.h; added to
//                                                          -- files made without it)
//   tag_digests(path BLOB, attr BLOB, digest INTEGER,      -- per file and attribute, a
//               PRIMARY KEY (path, attr))                  -- digest of the value tagwright
//                                                          -- last wrote from the tag, so a
//                                                          -- value set since is known
//                                                          -- (likewise)
//   volume(key BLOB PRIMARY KEY, value BLOB)               -- facts of the volume: its file
//                                                          -- system's identity
//                                                          -- (VolumePresence.h; likewise)
// Names, paths and values are BLOBs compared byte by byte; the API takes and answers
// absolute host paths. A string value is kept up to its first NUL, other values as their
// raw bytes; whether a string's bytes went on with one NUL is kept in the bits of `type`
// above the type code (IndexRow::StoredType), so that a reader on the keeper's word can hand
// out a file's exact bytes from the row alone. Rows of older builds lack those bits: their
// bytes are read from the file until a reindex or the keeper's catch-up reads it. An
// attribute is held only when its type belongs to the index's type (index/IndexedValue.h).
// The database file is mode 0600, in WAL mode, with a busy timeout (index/BusyWait.h).
//
// Locking. One connection per process and database (index/ConnectionCache.h), used by
// every thread under the connection's lock. Code that needs the lock across calls holds
// an IndexLock; a change that commits as one is an IndexTransaction, which holds the lock
// for its life; a SharedTransaction stays open across calls without it, and attribute
// writers on other threads join it (their rows wait in index/DeferredRows.h until the
// lock's holder writes them). What needs the lock asserts it (BEKIT_ASSERT).
// The rest of the inside, in index/: IndexSchema.h (making and upgrading the tables),
// IndexCatalog.h (the indexes table), IntentTable.h (the intents table),
// StatementCache.h, StoredPaths.h (stored paths), RowScans.h (reads of entries),
// IndexedValue.h (what of a value an index holds), IntentOwner.h (who wrote an intent),
// IndexWriteMark.h (the process writing to any index). The tables a caller reads and
// writes itself under an IndexLock: StampTable.h, KeptTable.h (values kept for files that
// refuse them), TagDigestTable.h, VolumeFacts.h.
//
// Crash consistency. A file's attributes and the index are two stores; no transaction spans
// both. So every bekit writer (IndexSync: attribute writes and removals, entry removals and
// renames; tagwright's batches; reindex) first commits an *intent*: the paths it is about
// to change and its owner (boot id, pid and the process's start time), synced to disk.
// Only then does it change files, and it deletes the intent in the same transaction that
// commits the rows of the change (IntentProtocol.h: IndexSync's writes as a table of these
// steps). The first connection a process opens to an index looks
// at the intents (one read of a table that is empty when nothing is to do); for each whose
// owner no longer runs, it reindexes the announced paths from the files themselves (a
// file, a directory and its entries, or a tree), which makes rows equal attributes there,
// then deletes it. Killed at each step, a writer leaves:
//   - before its intent commits: nothing changed, nothing to repair;
//   - after the intent, before or amid its file changes ("intent", "attr"): some files
//     changed, their rows not; the intent names them, and the repair reads them;
//   - with rows in its open transaction ("row"): SQLite drops the transaction, the intent
//     is still committed, the repair reads the files;
//   - after the commit ("commit"): rows and the intent's removal went in together;
//   - tagwright writing its stamps ("stamp"): its rows are committed, its intents go with
//     the stamps' commit; left over, they cost one reindex of its paths, read only where a
//     file's stamp no longer matches.
// A live owner's intent is left alone: its writer holds the database's write lock while it
// changes files, and finishes or leaves the intent to whoever opens the index after it.
// Power cuts. The intent's commit is synced before any file changes. The commit that
// removes an intent is preceded by one syncfs of the file system holding the volume's root
// (Fulfil marks the transaction; Commit syncs; a removal outside a transaction syncs
// first): what the intent covered is on disk before its removal can be, wherever the index
// lives. When this connection changed no row (intents aside) since its last sync, the
// index describes nothing new and the sync is left out (an unchanged reindex). A cut therefore leaves either the intent, whose repair reads the files as the cut
// left them, or files that are what the rows say. Other commits are not synced (WAL,
// synchronous=NORMAL): lost, their intent is still there. Rows read from what other
// programs wrote (reindex, the keeper) are made under an intent too, so the syncfs makes
// those attributes durable before the rows that describe them. Not covered: a file system
// mounted below the volume's root (only the root's is synced), and a disk that drops
// writes it acknowledged after a flush. Tested by simulation (tests/tagwright/
// PowerCutTest.cpp): loop-mounted ext4 images copied while the writers are stopped, which
// keeps what reached the block device and loses the page cache and the running journal
// transaction, as a cut does; it does not model a disk's volatile write cache.
// Inside a transaction of this connection, Intend commits nothing: whoever opened it holds
// an intent covering what it carries.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "FileStamp.h"
#include "index/DeferredRows.h"
#include "index/IndexRow.h"
#include "index/StoredPaths.h"
#include "OwnedMutex.h"

struct sqlite3;

namespace bekit {

struct VolumeInfo;
class StatementCache;

struct IndexDescription {
	std::string name;
	type_code type = 0;
	uint32 flags = 0;
	int64 created = 0;
	int64 modified = 0;
	int64 entries = 0;
};

class AttrIndex {
public:
	~AttrIndex();

	// The cached connection to the volume's database. Without `create`, a missing database
	// answers B_ENTRY_NOT_FOUND; an unreadable one its errno; one made by a newer build
	// B_UNSUPPORTED. A damaged one is set aside and made again (index/DamagedIndex.h).
	static status_t Open(const VolumeInfo& volume, bool create, std::shared_ptr<AttrIndex>* index);
	static bool Exists(const VolumeInfo& volume);
	// Closes the cached connections that nobody holds and that have no transaction open,
	// so that a process between tasks keeps no database open (the index keeper does this
	// after each change it applies: another program may then take a database for itself).
	static void CloseUnused();
	// The page cache each connection this process opens from now on may fill, in KiB
	// (16 MiB unless set). A bulk writer whose rows land all over a large index (every
	// title in its own place) reads each page back from the kernel once it falls out of a
	// smaller cache, so its cost per file grows with the index; the pages are taken only
	// as they are used, so a small index costs no more.
	static void SetPageCache(int64 kibibytes);

	// The connection's lock is taken through an IndexLock (a multi-call read) or an
	// IndexTransaction (a change that commits as one); a SharedTransaction keeps a
	// transaction open across calls for writers on several threads. Every call below
	// takes the lock itself for its own length.
	// Whether a transaction of this connection is open.
	bool InTransaction() const { return fDepth.load() > 0; }
	// Whether the calling thread holds the connection's lock.
	bool LockHeld() const { return fMutex.HeldByCurrentThread(); }

	// Inside an open transaction: Put or Drop, done when the transaction commits (or any
	// other call of this index needs the rows first), so that threads writing attributes
	// do not wait for each other here. A row that then fails fails the commit. Answers
	// B_NOT_ALLOWED when no transaction takes rows now; the caller then writes it itself.
	status_t PutLater(const std::string& attr, const IndexRow& row);
	status_t DropLater(const std::string& attr, const std::string& path);
	// Writes the rows put off so far, while other threads may go on putting off theirs, so
	// that the work is spread over the transaction; does nothing while another call of
	// this index is running. PutLater does so itself once enough rows wait. A failure is
	// also answered by Commit.
	status_t FlushLater();

	// B_ENTRY_NOT_FOUND when there is no index of that name.
	status_t IndexType(const std::string& name, type_code* type);
	status_t ListIndexes(std::vector<IndexDescription>* list, bool countEntries = false);
	status_t CreateIndex(const std::string& name, type_code type, uint32 flags);
	status_t RemoveIndex(const std::string& name);

	// Intents (see the top of this file). Commits, synced, one row per path that is about
	// to change, before anything changes; answers their ids. Inside an open transaction
	// answers ids of 0 and commits nothing: who opened it holds the intent for what it
	// carries. `tree`: the path and everything below it; else a file, or a directory and
	// its entries.
	struct Intent {
		std::string path;
		bool tree = false;
	};
	status_t Intend(const std::vector<Intent>& intents, std::vector<int64>* ids);
	status_t Intend(const std::string& path, bool tree, int64* id);
	// Removes the intents, inside the transaction that carries their change (or on its
	// own when the change was undone); ids of 0 are passed over.
	status_t Fulfil(const std::vector<int64>& ids);
	status_t Fulfil(int64 id);
	// The paths of intents left by writers that are gone and that this connection's repair
	// could not finish (a full disk, say): rows there may be missing or stale until a later
	// opening repairs them.
	std::vector<std::string> Unrepaired();

	// A file's stamp (index/StampTable.h), after the rows put off so far.
	status_t PutStamp(const std::string& path, const FileStamp& stamp);
	// A version of the index's rows that moves whenever another connection has changed them
	// since (IndexEpoch.h): the sum of the rows' write generations where the triggers that
	// raise them are all there (ValueCountCache.h), so that changes that leave every row as
	// it was (stamps) keep it; else SQLite's data version of this connection, which moves
	// with every commit of another connection. B_BUSY inside a transaction of this
	// connection, which would answer for its own snapshot.
	status_t RowsVersion(int64* version);
	// Whether any row or stamp is held.
	status_t HoldsRows(bool* holds);

	status_t Put(const std::string& attr, const IndexRow& row);
	status_t Drop(const std::string& attr, const std::string& path);
	status_t DropPath(const std::string& path);
	status_t DropTree(const std::string& path);
	status_t MoveTree(const std::string& from, const std::string& to);
	// Every (attr, row) whose path is `path` or below it, in path order.
	status_t RowsUnder(const std::string& path,
		const std::function<void(const std::string& attr, const IndexRow& row)>& visit);

	// Every (attr, row) of exactly `path`.
	status_t RowsAt(const std::string& path, std::vector<std::pair<std::string, IndexRow>>* rows);
	// Every row of `attr`, by value then path, read from entries_by_value alone: its value,
	// its path as stored (relative to the volume's root, see HostPathOf) and its inode. The
	// bytes are valid during the call; `visit` must not call this index.
	using ValueRowVisitor = std::function<void(const char* value, size_t valueSize, const char* key,
		size_t keySize, int64 inode)>;
	status_t VisitValueRows(const std::string& attr, const ValueRowVisitor& visit);
	// The host path of a stored path.
	std::string HostPathOf(const std::string& key) const { return fPaths.Absolute(key); }
	// The same, written over `path` (whose buffer is kept).
	void HostPathInto(const char* key, size_t size, std::string* path) const
	{
		fPaths.AbsoluteInto(key, size, path);
	}

	// Directories whose rows of `attr` were last confirmed against their listing, by stored
	// path (IndexValues.h). Kept in a table of their own, listed_directories(attr, path,
	// inode, mtime, ctime, rows), made when first written; none before that.
	struct ListedDirectory {
		int64 inode = 0;
		int64 mtime = 0;  // nanoseconds
		int64 ctime = 0;
		uint64 rows = 0;  // fingerprint of the (leaf, inode) rows confirmed
	};
	status_t ListedDirectories(const std::string& attr,
		std::map<std::string, ListedDirectory>* directories);
	// The same one by one, in no set order, until `visit` returns false; the key's bytes are
	// valid during the call, and `visit` must not call this index.
	using ListedDirectoryVisitor =
		std::function<bool(const char* key, size_t keySize, const ListedDirectory& stamp)>;
	status_t VisitListedDirectories(const std::string& attr, const ListedDirectoryVisitor& visit);
	// Replaces the set for `attr`.
	status_t SetListedDirectories(const std::string& attr,
		const std::map<std::string, ListedDirectory>& directories);

	// Candidate scans, at most `limit` rows after the cursor (cursorValue, cursorPath).
	// Exact: rows of `attr` with value == `value`, by path.
	status_t ScanExact(const std::string& attr, const std::string& value,
		const std::string& cursorPath, int limit, std::vector<IndexRow>* rows);
	// Range: rows of `attr` with (value, path) > cursor, value < or <= `upper` when
	// hasUpper, by value then path.
	status_t ScanRange(const std::string& attr, const std::string& cursorValue,
		const std::string& cursorPath, bool hasUpper, const std::string& upper, bool upperInclusive,
		int limit, std::vector<IndexRow>* rows);

private:
	friend class IndexLock;
	friend class IndexTransaction;
	friend class SharedTransaction;
	// Reads and drops a directory's rows by its own statements (DirectoryRows.h).
	friend class DirectoryRows;
	// Keeps value counts with the write generations it reads and raises (ValueCountCache.h).
	friend class ValueCountCache;

	AttrIndex();
	static status_t OpenCached(const VolumeInfo& volume, bool create,
		std::shared_ptr<AttrIndex>* index, bool* fresh);
	status_t Init(const std::string& path);
	// Nest: only the outermost Begin begins and only its Commit commits; Rollback ends
	// the transaction whatever the depth.
	status_t Begin();
	status_t Commit();
	void Rollback();
	// Intents whose writer is gone: each announced path is reindexed, then the intent
	// removed. Failures are said on standard error; the intent stays for the next opening.
	void RepairIntents();
	// Makes the volume's files durable (syncfs of the file system holding its root).
	status_t SyncFiles();
	bool ChangedSinceSync() const;
	// After a damaged database was set aside: an intent that reads the volume in.
	void IntendRebuild();
	// Notes damage (index/DamagedIndex.h) when `status` came from a malformed database.
	status_t Checked(status_t status);
	// The connection's statements; the lock must be held.
	StatementCache& Statements();
	// Writes the rows put off so far; the lock must be held.
	status_t Flush();
	status_t PutNow(const std::string& attr, const IndexRow& row);
	status_t DropNow(const std::string& attr, const std::string& path);
	std::string Key(const std::string& path) const { return fPaths.Key(path); }

	OwnedMutex fMutex;
	std::string fPath;  // the database file
	StoredPaths fPaths;
	sqlite3* fDatabase;
	std::unique_ptr<StatementCache> fStatements;
	// Written under fMutex (by Begin, Commit, Rollback); read without it.
	std::atomic<int> fDepth;
	// The schema version at which the rows' generations were found missing: not asked for
	// again (a statement that fails to prepare is parsed anew each time) until it changes.
	int64 fUntrackedSchema = -1;
	// The open transaction removes intents: its commit syncs the files first, unless no row
	// changed since the last sync. Under fMutex.
	bool fSyncBeforeCommit = false;
	int64 fIntentChanges = 0;  // intent rows this connection inserted or deleted
	int64 fSyncedChanges = 0;  // its other row changes at the last sync
	// Rows of the open transaction, handed in by writers without the lock.
	DeferredRows fDeferred;
	// Index types looked up inside the open transaction (false: no such index). Its write
	// lock keeps every other connection from changing them until it ends.
	std::mutex fTypesLock;
	std::map<std::string, std::pair<bool, type_code>> fTypes;
	std::vector<std::string> fUnrepaired;  // under fMutex
};

}  // namespace bekit

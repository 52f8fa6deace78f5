/*
 * Keeps a volume's attribute index in an SQLite database: one row for each pair of path and
 * attribute. Methods that touch rows take the index lock, write the rows that PutLater and
 * DropLater left waiting, and then run a cached statement, so readers see writes in order. Begin
 * and Commit nest, and only the outermost pair reaches SQLite. Around changes to files, Intend
 * records what is about to happen and Fulfil removes the record once the files are on disk; Open
 * repairs from the files whatever a killed writer left recorded. A damaged database is set aside
 * and rebuilt.
 */
#include "AttrIndex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

#include "HostPaths.h"
#include "index/BusyWait.h"
#include "index/ConnectionCache.h"
#include "index/DamagedIndex.h"
#include "index/IndexCatalog.h"
#include "index/IndexSchema.h"
#include "index/IndexWriteMark.h"
#include "index/IntentTable.h"
#include "index/KeptTable.h"
#include "index/RowScans.h"
#include "index/StampTable.h"
#include "index/StatementCache.h"
#include "IndexDirectory.h"
#include "IndexLock.h"
#include "IndexTransaction.h"
#include "KeeperLauncher.h"
#include "KillPoint.h"
#include "KitAssert.h"
#include "Reindex.h"
#include "TypeTable.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

// Rows waiting before a writer puts them in.
const size_t kFlushRows = 64;

// In kibibytes, so 16384 is 16 MiB. Init reads it when a connection opens, so a change does not
// reach connections already open.
std::atomic<int64> sPageCache{16384};

}  // namespace

AttrIndex::AttrIndex() : fDatabase(nullptr), fDepth(0)
{}

AttrIndex::~AttrIndex()
{
	fStatements.reset();  // finalized before the connection closes
	if (fDatabase)
		sqlite3_close(fDatabase);
}

// The statements share one connection, so using them without the lock could mix two threads'
// bindings and results.
StatementCache& AttrIndex::Statements()
{
	BEKIT_ASSERT(LockHeld());
	return *fStatements;
}

void AttrIndex::CloseUnused()
{
	ConnectionCache::CloseUnused();
	KeptAttributes::CloseReaders();
}

bool AttrIndex::Exists(const VolumeInfo& volume)
{
	// A link at the name counts, dangling or not, so that opening it is refused aloud.
	struct stat st;
	// A directory or a device at the name counts as no index. A link passes here and is then
	// refused by SQLITE_OPEN_NOFOLLOW in Init.
	return lstat(volume.database.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

status_t AttrIndex::Open(const VolumeInfo& volume, bool create, std::shared_ptr<AttrIndex>* index)
{
	bool fresh = false;
	status_t status = OpenCached(volume, create, index, &fresh);
	// A new connection first finishes what a killed writer left (one look at an empty
	// table when there is nothing to do). A repair's own opening of the index is cached.
	if (status == B_OK && fresh)
		(*index)->RepairIntents();
	return status;
}

// The function given to the cache makes a new connection. If the database turns out to be damaged,
// it sets the file aside, creates an empty one with the index definitions that could be read, and
// records an intent to rebuild. Open then finds that intent, because the connection is fresh, and
// fills the index from the files.
status_t AttrIndex::OpenCached(const VolumeInfo& volume, bool create,
	std::shared_ptr<AttrIndex>* index, bool* fresh)
{
	const std::string& path = volume.database;
	status_t status = ConnectionCache::Find(
		path, create,
		[&](std::shared_ptr<AttrIndex>* opened) -> status_t {
			opened->reset(new AttrIndex());
			(*opened)->fPaths = StoredPaths(volume.root);
			status_t opening = (*opened)->Init(path);
			if (opening == B_UNSUPPORTED)
				DamagedIndex::Newer(path);
			bool marked = opening == B_OK && DamagedIndex::Marked(path);
			// Goes on to the replacement in two cases only: Init reports bad data in a file we may
			// write, or Init succeeds but the file is marked as damaged. Everything else, success
			// included, is returned as it is.
			if ((opening != B_BAD_DATA || access(path.c_str(), W_OK) != 0) && !marked)
				return opening;
			// Damaged: set aside and made again, to be filled from the files.
			std::string reason = marked ? "a program found it damaged"
				: !(*opened)->fDatabase ? "unreadable"
				: sqlite3_errcode((*opened)->fDatabase) == SQLITE_OK
				? "a table of the index is missing"
				: sqlite3_errmsg((*opened)->fDatabase);
			// Closes the damaged database before its file is set aside. The reason was copied into
			// a string first, as SQLite's error text dies with the connection.
			opened->reset();
			std::vector<IndexDescription> indexes;
			std::string aside;
			opening = DamagedIndex::SetAside(path, &indexes, &aside);
			struct stat st;
			if (opening == B_OK)
				opening = IndexDirectory::Prepare(path, true, &st);
			if (opening != B_OK)
				return opening;
			opened->reset(new AttrIndex());
			(*opened)->fPaths = StoredPaths(volume.root);
			opening = (*opened)->Init(path);
			if (opening != B_OK || aside.empty())
				return opening;
			for (const IndexDescription& definition : indexes)
				(*opened)->CreateIndex(definition.name, definition.type, definition.flags);
			(*opened)->IntendRebuild();
			fprintf(stderr,
				"bekit: the index database %s is damaged (%s); set aside as %s,"
				" with %zu index definitions read from it; the index of %s is rebuilt from"
				" its files\n",
				path.c_str(), reason.c_str(), aside.c_str(), indexes.size(), volume.root.c_str());
			return B_OK;
		},
		index, fresh);
	if (status == B_OK && *fresh)
		KeeperLauncher::Ensure(ParentPath(path));
	return status;
}

void AttrIndex::IntendRebuild()
{
	// An owner that never runs: the repair of intents reads the whole volume in.
	IndexLock lock(*this);
	IntentTable(lock).InsertRebuild(fPaths.Root());
}

// Returns the status unchanged and notes real damage on the way. It reads the connection's last
// error, so it has to be called before any other SQLite call, a ROLLBACK included.
status_t AttrIndex::Checked(status_t status)
{
	if (status != B_BAD_DATA || !fDatabase)
		return status;
	// The low byte is the primary code. SQLITE_CORRUPT_VTAB, for example, is 267, and 267 & 0xff
	// is 11, SQLITE_CORRUPT.
	int code = sqlite3_errcode(fDatabase) & 0xff;
	if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
		DamagedIndex::Note(fPath, sqlite3_errmsg(fDatabase));
	return status;
}

status_t AttrIndex::Init(const std::string& path)
{
	fPath = path;
	// Without SQLITE_OPEN_CREATE a missing file is an error here; creating one is left to
	// IndexDirectory::Prepare.
	int code = sqlite3_open_v2(path.c_str(), &fDatabase,
		SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
	if (code != SQLITE_OK) {
		// SQLite usually hands out a handle even when opening fails, and it has to be closed
		// before the read-only attempt overwrites the pointer.
		if (fDatabase)
			sqlite3_close(fDatabase);
		fDatabase = nullptr;
		code = sqlite3_open_v2(path.c_str(), &fDatabase,
			SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
		if (code != SQLITE_OK)
			return access(path.c_str(), R_OK) != 0 ? StatusFromErrno(errno)
												   : StatementCache::Status(code);
	}
	fStatements = std::make_unique<StatementCache>(fDatabase, fMutex);
	BusyWait::Install(fDatabase, path);
	// A newer build's file is not changed at all, not even to our journal mode.
	if (IndexSchema::Newer(fDatabase))
		return B_UNSUPPORTED;
	// In WAL mode, NORMAL does not sync each commit, which is why Intend switches to FULL for its
	// own. A negative cache_size counts kibibytes instead of pages.
	std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-"
		+ std::to_string(sPageCache.load()) + ";";
	sqlite3_exec(fDatabase, pragmas.c_str(), nullptr, nullptr, nullptr);
	return IndexSchema::Ensure(fDatabase);
}

void AttrIndex::SetPageCache(int64 kibibytes)
{
	sPageCache = std::max<int64>(kibibytes, 1024);
}

status_t AttrIndex::Begin()
{
	std::lock_guard<OwnedMutex> guard(fMutex);
	// Only the first level starts a transaction; inner ones just count.
	if (fDepth++ > 0)
		return B_OK;
	// IMMEDIATE takes the write lock now. A transaction that began as a reader could find another
	// writer in its way at its first write, with part of the work done.
	int code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
	if (code != SQLITE_OK) {
		fDepth = 0;
		return StatementCache::Status(code);
	}
	IndexWriteMark::Writing(true);
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		// Another process may have changed the indexes since the last transaction. From here until
		// the end nobody else can write, so what IndexType remembers stays true.
		fTypes.clear();
	}
	fDeferred.Open();
	return B_OK;
}

// An inner Commit only counts down, and one without a transaction does nothing. The outermost
// writes the waiting rows, syncs the files if an intent was fulfilled inside, and commits. Any
// failure before that rolls the whole transaction back.
status_t AttrIndex::Commit()
{
	std::lock_guard<OwnedMutex> guard(fMutex);
	if (fDepth == 0)
		return B_OK;
	if (fDepth > 1) {
		fDepth--;
		return B_OK;
	}
	// Rows put off until now go in first; none can come after the last look.
	status_t status = Flush();
	// The first Flush does the bulk of the work while other threads may still add rows. After
	// closing, the second one picks up those that arrived in between.
	fDeferred.Close(false);
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.clear();
	}
	if (status == B_OK)
		status = Flush();
	fDepth = 0;
	// Intents removed by this commit: what they covered must be on disk before it.
	if (status == B_OK && fSyncBeforeCommit && ChangedSinceSync())
		status = SyncFiles();
	fSyncBeforeCommit = false;
	if (status != B_OK) {
		// Has to come before the ROLLBACK, which would replace the error it looks at.
		Checked(status);
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
		IndexWriteMark::Writing(false);
		return status;
	}
	int code = sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr);
	status = Checked(StatementCache::Status(code));
	// A COMMIT that fails, for instance because the database is busy, can leave the transaction
	// open. It must not linger into the next Begin.
	if (code != SQLITE_OK)
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
	IndexWriteMark::Writing(false);
	return status;
}

// Ends the whole transaction whatever the nesting depth. Files changed meanwhile stay changed, so
// only the index goes back.
void AttrIndex::Rollback()
{
	std::lock_guard<OwnedMutex> guard(fMutex);
	if (fDepth == 0)
		return;
	fDepth = 0;
	fSyncBeforeCommit = false;
	fDeferred.Close(true);
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.clear();
	}
	sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
	IndexWriteMark::Writing(false);
}

// Does not wait for the index lock, so a thread busy with files is not held up by another's
// database work. The writer that brings the number waiting to kFlushRows tries to write them. A
// failure there is not returned here; Flush hands it to fDeferred.
status_t AttrIndex::PutLater(const std::string& attr, const IndexRow& row)
{
	DeferredRows::Row entry{attr, true, row};  // copied before the lock is taken
	size_t waiting = 0;
	if (status_t status = fDeferred.Add(std::move(entry), &waiting); status != B_OK)
		return status;
	// The writers, who mostly wait for the file system, take turns at writing the rows.
	if (waiting >= kFlushRows)
		FlushLater();
	return B_OK;
}

// Never writes by itself: the entry waits for a later PutLater, Commit or locked call. Only the
// path of its row is used.
status_t AttrIndex::DropLater(const std::string& attr, const std::string& path)
{
	DeferredRows::Row entry{attr, false, IndexRow()};
	entry.row.path = path;
	size_t waiting = 0;
	return fDeferred.Add(std::move(entry), &waiting);
}

status_t AttrIndex::FlushLater()
{
	// When another thread has the lock, the rows simply stay waiting, and that counts as success.
	std::unique_lock<OwnedMutex> guard(fMutex, std::try_to_lock);
	return guard.owns_lock() ? Flush() : B_OK;
}

// Writes the waiting rows in the order they are taken, so a put followed by a drop of the same
// attribute and path leaves no row. The first error stops it: the rows after it are not written,
// and fDeferred is told of the failure.
status_t AttrIndex::Flush()
{
	BEKIT_ASSERT(LockHeld());
	std::vector<DeferredRows::Row> rows;
	status_t status = fDeferred.Take(&rows);
	for (const DeferredRows::Row& entry : rows) {
		if (status != B_OK)
			break;
		status = entry.put ? PutNow(entry.attr, entry.row) : DropNow(entry.attr, entry.row.path);
	}
	if (status != B_OK)
		fDeferred.Fail(status);
	return status;
}

// Remembers answers, "no such index" included, but only during a transaction, when no other
// process can change the indexes. A remembered answer needs no index lock, which matters to
// threads that look up a type for each attribute they write.
status_t AttrIndex::IndexType(const std::string& name, type_code* type)
{
	bool inTransaction = fDepth.load() > 0;
	if (inTransaction) {
		std::lock_guard<std::mutex> types(fTypesLock);
		auto known = fTypes.find(name);
		if (known != fTypes.end()) {
			if (!known->second.first)
				return B_ENTRY_NOT_FOUND;
			*type = known->second.second;
			return B_OK;
		}
	}
	IndexLock lock(*this);
	// Looked at again because a transaction may have begun or ended while this thread waited for
	// the lock. An answer stored outside one could be out of date later.
	inTransaction = fDepth.load() > 0;
	bool found = false;
	status_t status = IndexCatalog(lock).Type(name, type, &found);
	if (status != B_OK)
		return status;
	if (inTransaction) {
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes[name] = {found, found ? *type : 0};
	}
	return found ? B_OK : B_ENTRY_NOT_FOUND;
}

status_t AttrIndex::ListIndexes(std::vector<IndexDescription>* list, bool countEntries)
{
	IndexLock lock(*this);
	// The waiting rows go in first so that the entry counts include them.
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return IndexCatalog(lock).List(countEntries, list);
}

// Asking for an index that exists is a success if the type is the same and B_FILE_EXISTS if it
// differs; the flags are not compared.
status_t AttrIndex::CreateIndex(const std::string& name, type_code type, uint32 flags)
{
	IndexLock lock(*this);
	type_code existing;
	status_t status = IndexType(name, &existing);
	if (status == B_OK)
		return existing == type ? B_OK : B_FILE_EXISTS;
	if (status != B_ENTRY_NOT_FOUND)
		return status;
	// Another process may create the same index between the look and the insert: its
	// index then stands, judged as one found by the look.
	// A stamp vouches for a file's rows in the indexes there were: without stamps, the
	// next run reads every file again and fills the new index. Cleared first, so that no
	// moment has the index without the stamps gone.
	status = StampTable(Statements(), fPaths).Clear();
	if (status != B_OK)
		return status;
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		// The look above may have remembered that the index does not exist, and the second look
		// below would repeat that answer.
		fTypes.erase(name);
	}
	bool added = false;
	status = IndexCatalog(lock).Add(name, type, flags, &added);
	if (status != B_OK || added)
		return status;
	status = IndexType(name, &existing);
	// Add found the index there, yet it is gone again at the second look: neither created nor
	// found, so the caller gets a plain error.
	if (status != B_OK)
		return status == B_ENTRY_NOT_FOUND ? B_ERROR : status;
	return existing == type ? B_OK : B_FILE_EXISTS;
}

status_t AttrIndex::RemoveIndex(const std::string& name)
{
	IndexLock lock(*this);
	type_code type;
	status_t status = IndexType(name, &type);
	if (status != B_OK)
		return status;
	IndexTransaction transaction(lock);
	if (status = transaction.Status(); status != B_OK)
		return status;
	{
		std::lock_guard<std::mutex> types(fTypesLock);
		fTypes.erase(name);
	}
	// Rows still waiting for this index would otherwise be inserted after its removal.
	status = Flush();
	if (status == B_OK)
		status = StampTable(Statements(), fPaths).Clear();
	if (status == B_OK)
		status = IndexCatalog(lock).Remove(name);
	return status == B_OK ? transaction.Commit() : status;
}

status_t AttrIndex::Put(const std::string& attr, const IndexRow& row)
{
	IndexLock lock(*this);
	// A waiting older row for the same path and attribute would overwrite this one later, so it
	// has to go in first. The other direct writes flush for the same reason.
	status_t status = Flush();
	return Checked(status == B_OK ? PutNow(attr, row) : status);
}

// An existing row for the path and attribute is updated in place, so repeated puts never make
// duplicates.
status_t AttrIndex::PutNow(const std::string& attr, const IndexRow& row)
{
	sqlite3_stmt* statement;
	status_t status = Statements().Prepare(
		"INSERT INTO entries(attr, path, inode, type, value)"
		" VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(path, attr) DO UPDATE SET"
		" inode = excluded.inode, type = excluded.type, value = excluded.value",
		&statement);
	if (status != B_OK)
		return status;
	// Names and paths are bound as blobs, because file names need not be valid text. SQLite never
	// treats a blob and a text as equal, so every statement on these columns has to bind them the
	// same way.
	StatementCache::BindBlob(statement, 1, attr);
	StatementCache::BindBlob(statement, 2, Key(row.path));
	sqlite3_bind_int64(statement, 3, row.inode);
	sqlite3_bind_int64(statement, 4, row.StoredType());
	StatementCache::BindBlob(statement, 5, row.value);
	return StatementCache::Run(statement);
}

status_t AttrIndex::Drop(const std::string& attr, const std::string& path)
{
	IndexLock lock(*this);
	status_t status = Flush();
	return status == B_OK ? DropNow(attr, path) : status;
}

status_t AttrIndex::DropNow(const std::string& attr, const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status =
		Statements().Prepare("DELETE FROM entries WHERE attr = ?1 AND path = ?2", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, attr);
	StatementCache::BindBlob(statement, 2, Key(path));
	return StatementCache::Run(statement);
}

// Removes the rows of exactly this path, not of anything below it, and then the file's stamp. A
// stamp left behind would claim that the missing rows are up to date.
status_t AttrIndex::DropPath(const std::string& path)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Statements().Prepare("DELETE FROM entries WHERE path = ?1", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, Key(path));
	status = StatementCache::Run(statement);
	return status == B_OK ? StampTable(Statements(), fPaths).Drop(path) : status;
}

status_t AttrIndex::DropTree(const std::string& path)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Statements().Prepare(
		"DELETE FROM entries WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return status;
	// Fills ?1 to ?3: the path's own key and the two bounds between which everything below it
	// sorts. A sibling whose name merely starts the same way is not matched.
	StatementCache::BindTree(statement, 1, Key(path));
	status = StatementCache::Run(statement);
	return status == B_OK ? StampTable(Statements(), fPaths).DropTree(path) : status;
}

// Replaces the leading part of each key. Moving "a/b" to "x" binds ?5 to 4, so "a/b/c" keeps "/c"
// and becomes "x/c", while "a/b" keeps nothing and becomes "x". The CAST is needed because ||
// yields text and the keys are blobs.
status_t AttrIndex::MoveTree(const std::string& from, const std::string& to)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Statements().Prepare("UPDATE entries SET path = CAST(?4 || substr(path, ?5)"
										   " AS BLOB) WHERE path = ?1 OR (path > ?2 AND path < ?3)",
		&statement);
	if (status != B_OK)
		return status;
	std::string fromKey = Key(from);
	// The volume's root has the key ".", and moving the root itself is refused.
	if (fromKey == ".")
		return B_NOT_ALLOWED;
	StatementCache::BindTree(statement, 1, fromKey);
	StatementCache::BindBlob(statement, 4, Key(to));
	// SQLite counts from 1, and in bytes for a blob, so the size in bytes plus one is the first
	// byte after the old prefix.
	sqlite3_bind_int64(statement, 5, int64(fromKey.size()) + 1);
	status = StatementCache::Run(statement);
	// A renamed node's change time moves: stamps of either tree would not match anyway.
	StampTable stamps(Statements(), fPaths);
	if (status == B_OK)
		status = stamps.DropTree(from);
	if (status == B_OK)
		status = stamps.DropTree(to);
	return status == B_OK ? KeptTable(Statements(), fPaths).MoveTree(from, to) : status;
}

// Yields a number to compare with an earlier one, to learn whether rows may have changed. If all
// three counting triggers exist, it is built from their total, otherwise from SQLite's
// data_version. Doubling leaves the lowest bit free to tell the sources apart: a total of 21 gives
// 43, a data_version of 21 gives 42.
status_t AttrIndex::RowsVersion(int64* version)
{
	IndexLock lock(*this);
	if (InTransaction())
		return B_BUSY;
	sqlite3_stmt* statement;
	int64 schema = -1;
	if (Statements().Prepare("PRAGMA schema_version", &statement) == B_OK) {
		if (sqlite3_step(statement) == SQLITE_ROW)
			schema = sqlite3_column_int64(statement, 0);
		// A statement that is not reset keeps its read transaction open, and later reads would see
		// the old state of the database.
		sqlite3_reset(statement);
	}
	// One statement, so the triggers and the generations are read as of one moment. The two
	// kinds of version are told apart by their lowest bit.
	if (schema < 0 || schema != fUntrackedSchema) {
		if (Statements().Prepare(
				"SELECT (SELECT count(*) FROM sqlite_master WHERE type ="
				" 'trigger' AND name IN ('entries_counted_insert', 'entries_counted_update',"
				" 'entries_counted_delete')), (SELECT total(n) FROM write_generations)",
				&statement)
			!= B_OK)
			fUntrackedSchema = schema;
		else {
			int code = sqlite3_step(statement);
			bool tracked = code == SQLITE_ROW && sqlite3_column_int(statement, 0) == 3;
			int64 rows = code == SQLITE_ROW ? sqlite3_column_int64(statement, 1) : 0;
			sqlite3_reset(statement);
			if (tracked) {
				*version = rows * 2 + 1;
				return B_OK;
			}
		}
	}
	// data_version moves when another connection commits, not for this connection's own changes,
	// and is comparable only within one connection.
	status_t status = Statements().Prepare("PRAGMA data_version", &statement);
	if (status != B_OK)
		return status;
	int code = sqlite3_step(statement);
	if (code == SQLITE_ROW)
		*version = sqlite3_column_int64(statement, 0) * 2;
	sqlite3_reset(statement);
	return code == SQLITE_ROW ? B_OK : StatementCache::Status(code);
}

// Stamps count too: a volume whose files were read but have no indexed attributes has stamps and
// no entries.
status_t AttrIndex::HoldsRows(bool* holds)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	sqlite3_stmt* statement;
	status_t status = Statements().Prepare("SELECT EXISTS (SELECT 1 FROM entries)"
										   " OR EXISTS (SELECT 1 FROM stamps)",
		&statement);
	if (status != B_OK)
		return status;
	int code = sqlite3_step(statement);
	*holds = code == SQLITE_ROW && sqlite3_column_int(statement, 0) != 0;
	status = code == SQLITE_ROW ? B_OK : StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t AttrIndex::RowsUnder(const std::string& path,
	const std::function<void(const std::string& attr, const IndexRow& row)>& visit)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	// Collected first so that `visit` may write to the index.
	std::vector<std::pair<std::string, IndexRow>> rows;
	status_t status = RowScans(Statements(), fPaths).Under(path, &rows);
	if (status != B_OK)
		return status;
	// The lock is still held during the visits. Rows that `visit` adds are not visited, and rows
	// it removes still are.
	for (const auto& entry : rows)
		visit(entry.first, entry.second);
	return B_OK;
}

status_t AttrIndex::RowsAt(const std::string& path,
	std::vector<std::pair<std::string, IndexRow>>* rows)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return RowScans(Statements(), fPaths).At(path, rows);
}

// Passes `visit` straight into the scan instead of collecting the rows first, as RowsUnder does.
status_t AttrIndex::VisitValueRows(const std::string& attr, const ValueRowVisitor& visit)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return RowScans(Statements(), fPaths).ValueRows(attr, visit);
}

status_t AttrIndex::ScanExact(const std::string& attr, const std::string& value,
	const std::string& cursorPath, int limit, std::vector<IndexRow>* rows)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	// Damage is often met first while reading, so the scans report it as the writers do.
	return Checked(RowScans(Statements(), fPaths).Exact(attr, value, cursorPath, limit, rows));
}

// The cursor is a value together with a path, because many files can share one value and a page
// may end among them.
status_t AttrIndex::ScanRange(const std::string& attr, const std::string& cursorValue,
	const std::string& cursorPath, bool hasUpper, const std::string& upper, bool upperInclusive,
	int limit, std::vector<IndexRow>* rows)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return Checked(
		RowScans(Statements(), fPaths)
			.Range(attr, cursorValue, cursorPath, hasUpper, upper, upperInclusive, limit, rows));
}

status_t AttrIndex::ListedDirectories(const std::string& attr,
	std::map<std::string, ListedDirectory>* directories)
{
	// Cleared before the query, so the map is empty rather than stale when nothing was ever
	// written.
	directories->clear();
	return VisitListedDirectories(attr,
		[&](const char* path, size_t length, const ListedDirectory& directory) {
			(*directories)[std::string(path, length)] = directory;
			return true;
		});
}

// Needs no Flush, since waiting rows go to the entries table only. The path is not terminated by
// its length and points into SQLite's memory, so a visitor must copy what it wants to keep beyond
// the call.
status_t AttrIndex::VisitListedDirectories(const std::string& attr,
	const ListedDirectoryVisitor& visit)
{
	IndexLock lock(*this);
	sqlite3_stmt* statement;
	if (Statements().Prepare("SELECT path, inode, mtime, ctime, rows FROM listed_directories"
							 " WHERE attr = ?1",
			&statement)
		!= B_OK)
		return B_ENTRY_NOT_FOUND;  // never written
	StatementCache::BindBlob(statement, 1, attr);
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		ListedDirectory d;
		d.inode = sqlite3_column_int64(statement, 1);
		d.mtime = sqlite3_column_int64(statement, 2);
		d.ctime = sqlite3_column_int64(statement, 3);
		d.rows = uint64(sqlite3_column_int64(statement, 4));
		const char* key = static_cast<const char*>(sqlite3_column_blob(statement, 0));
		// SQLite returns a null pointer for an empty blob, so an empty string stands in for it.
		if (!visit(key ? key : "", size_t(sqlite3_column_bytes(statement, 0)), d)) {
			// Makes a visitor's early stop end with the same status as running out of rows.
			code = SQLITE_DONE;
			break;
		}
	}
	status_t status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

// Replaces everything stored for the attribute in one transaction, so a reader finds either the
// old set or the new one. An empty map leaves the table without rows for it, which reads as an
// empty success once the table exists.
status_t AttrIndex::SetListedDirectories(const std::string& attr,
	const std::map<std::string, ListedDirectory>& directories)
{
	IndexTransaction transaction(*this);
	status_t status = transaction.Status();
	if (status != B_OK)
		return status;
	status = StatementCache::Status(sqlite3_exec(fDatabase,
		"CREATE TABLE IF NOT EXISTS"
		" listed_directories(attr BLOB NOT NULL, path BLOB NOT NULL, inode INTEGER NOT NULL,"
		" mtime INTEGER NOT NULL, ctime INTEGER NOT NULL, rows INTEGER NOT NULL,"
		" PRIMARY KEY (attr, path)) WITHOUT ROWID",
		nullptr, nullptr, nullptr));
	sqlite3_stmt* statement;
	if (status == B_OK)
		status = Statements().Prepare("DELETE FROM listed_directories WHERE attr = ?1", &statement);
	if (status == B_OK) {
		StatementCache::BindBlob(statement, 1, attr);
		status = StatementCache::Run(statement);
	}
	for (auto it = directories.begin(); status == B_OK && it != directories.end(); ++it) {
		status = Statements().Prepare("INSERT INTO listed_directories(attr, path, inode, mtime,"
									  " ctime, rows) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
			&statement);
		if (status != B_OK)
			break;
		StatementCache::BindBlob(statement, 1, attr);
		StatementCache::BindBlob(statement, 2, it->first);
		sqlite3_bind_int64(statement, 3, it->second.inode);
		sqlite3_bind_int64(statement, 4, it->second.mtime);
		sqlite3_bind_int64(statement, 5, it->second.ctime);
		sqlite3_bind_int64(statement, 6, int64(it->second.rows));
		status = StatementCache::Run(statement);
	}
	return status == B_OK ? transaction.Commit() : status;
}

// The stamp vouches for the file's rows, so rows still waiting are written before it.
status_t AttrIndex::PutStamp(const std::string& path, const FileStamp& stamp)
{
	IndexLock lock(*this);
	if (status_t flushed = Flush(); flushed != B_OK)
		return flushed;
	return StampTable(Statements(), fPaths).Put(path, stamp);
}

// Commits the announcement on its own, before the caller changes any file. An id of 0 means that
// nothing was recorded, and Fulfil ignores it: that is the result inside a transaction and after a
// failure.
status_t AttrIndex::Intend(const std::vector<Intent>& intents, std::vector<int64>* ids)
{
	IndexLock lock(*this);
	ids->assign(intents.size(), 0);
	// Inside a transaction, whoever opened it holds the intent for what it carries.
	if (fDepth.load() > 0 || intents.empty())
		return B_OK;
	// Synced to disk before the change it announces, as far as a power cut goes.
	sqlite3_exec(fDatabase, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
	int code = sqlite3_exec(fDatabase, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
	status_t status = StatementCache::Status(code);
	// Tells whether Writing(true) was called, so that Writing(false) is called only to match it.
	bool began = status == B_OK;
	if (began)
		IndexWriteMark::Writing(true);
	if (status == B_OK)
		status = IntentTable(lock).Insert(intents, ids, &fIntentChanges);
	if (status == B_OK)
		status =
			StatementCache::Status(sqlite3_exec(fDatabase, "COMMIT", nullptr, nullptr, nullptr));
	Checked(status);
	if (status != B_OK) {
		sqlite3_exec(fDatabase, "ROLLBACK", nullptr, nullptr, nullptr);
		// Insert may have filled in ids before the commit failed, and those rows are gone after
		// the rollback.
		ids->assign(intents.size(), 0);
	}
	if (began)
		IndexWriteMark::Writing(false);
	// Restored after the transaction has ended, because SQLite does not change this setting inside
	// one.
	sqlite3_exec(fDatabase, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
	if (status == B_OK)
		KillPoint("intent");
	return status;
}

status_t AttrIndex::Intend(const std::string& path, bool tree, int64* id)
{
	std::vector<int64> ids;
	status_t status = Intend({Intent{path, tree}}, &ids);
	*id = ids.empty() ? 0 : ids[0];
	return status;
}

status_t AttrIndex::SyncFiles()
{
	BEKIT_ASSERT(LockHeld());
	// One syncfs of the volume's file system: the attribute writes, renames and removals
	// made under the intents reach the disk before the intents' removal can. Without the
	// root (gone meanwhile), every file system is synced.
	int fd = open(fPaths.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		sync();
		return B_OK;
	}
	int result = syncfs(fd);
	// Saved at once, since close() may overwrite errno.
	int error = errno;
	close(fd);
	if (result != 0)
		return StatusFromErrno(error);
	// The mark moves only after a successful syncfs; after the plain sync() above it stays, and
	// the next check may sync once more.
	fSyncedChanges = sqlite3_total_changes64(fDatabase) - fIntentChanges;
	return B_OK;
}

// Changes to the intents themselves are subtracted, or every intent would force a sync. With 120
// changes in all, 20 of them intents, and a mark of 100, nothing is needed; one more row makes it
// 101 and a sync is due.
bool AttrIndex::ChangedSinceSync() const
{
	BEKIT_ASSERT(LockHeld());
	// Nothing the index holds changed under the intents since the last sync: the files it
	// describes are as durable as they were then, and nothing needs syncing.
	return sqlite3_total_changes64(fDatabase) - fIntentChanges != fSyncedChanges;
}

// The files must reach the disk before the intents disappear, or a power cut could lose a change
// that nothing remembers. Inside a transaction the removal takes effect at the commit, so the sync
// is left to Commit; otherwise it happens here.
status_t AttrIndex::Fulfil(const std::vector<int64>& ids)
{
	IndexLock lock(*this);
	bool any = false;
	for (int64 id : ids)
		any = any || id != 0;
	if (!any)
		return B_OK;
	if (fDepth.load() > 0)
		fSyncBeforeCommit = true;
	else if (ChangedSinceSync()) {
		if (status_t synced = SyncFiles(); synced != B_OK)
			return synced;  // kept: the next opening reads the files again
	}
	return IntentTable(lock).Delete(ids, &fIntentChanges);
}

status_t AttrIndex::Fulfil(int64 id)
{
	return Fulfil(std::vector<int64>{id});
}

void AttrIndex::RepairIntents()
{
	// A repair opens indexes itself (other volumes' too): those do not repair in turn.
	thread_local bool repairing = false;
	// A read-only connection could neither write the repaired rows nor remove the intents.
	if (repairing || sqlite3_db_readonly(fDatabase, "main") == 1)
		return;
	std::vector<IntentTable::Left> left;
	{
		// The lock is held only while the list is read, as Reindex then opens and locks indexes
		// itself.
		IndexLock lock(*this);
		left = IntentTable(lock).Abandoned();
	}
	if (left.empty())
		return;
	repairing = true;
	for (const IntentTable::Left& intent : left) {
		// The files themselves say what is true: their attributes go into the index as a
		// reindex of the announced path puts them.
		status_t status = Reindex(intent.path.c_str(), intent.tree);
		if (status == B_ENTRY_NOT_FOUND)
			status = B_OK;  // gone, and its rows with it
		if (status == B_OK)
			status = Fulfil(intent.id);
		// The intent stays recorded, so a later opening tries again, and the loop goes on with the
		// others. The path is kept for Unrepaired().
		if (status != B_OK) {
			fprintf(stderr,
				"bekit: index of %s: changes interrupted under %s not repaired"
				" yet: %s\n",
				fPaths.Root().c_str(), intent.path.c_str(), bekit_status_description(status));
			IndexLock lock(*this);
			fUnrepaired.push_back(intent.path);
		}
	}
	repairing = false;
}

// Returns a copy made under the lock, so the caller may use it while another repair adds paths.
std::vector<std::string> AttrIndex::Unrepaired()
{
	IndexLock lock(*this);
	return fUnrepaired;
}

}  // namespace bekit

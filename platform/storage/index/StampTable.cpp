/*
 * Reads and writes the rows of the stamps table through statements borrowed from the connection's
 * cache. Host paths become stored keys on the way in and host paths again on the way out. The
 * writes bind their values and leave stepping and resetting to Run; Sample and Under step the rows
 * themselves and reset when the walk ends. A failed prepare returns before anything is bound.
 */
#include "StampTable.h"

#include <sqlite3.h>

#include <Errors.h>

#include "IndexLock.h"
#include "StatementCache.h"
#include "StoredPaths.h"

namespace bekit {

// Keeps the two references, not the lock: the caller must hold the lock for as long as it uses the
// table.
StampTable::StampTable(const IndexLock& lock) : StampTable(lock.Statements(), lock.Paths())
{}

status_t StampTable::Sample(int count, std::vector<std::pair<std::string, FileStamp>>* stamps)
{
	stamps->clear();
	sqlite3_stmt* statement;
	// Without an ORDER BY, which rows come back is up to SQLite.
	status_t status = fStatements.Prepare("SELECT path, inode, size, mtime, ctime FROM stamps"
										  " LIMIT ?1",
		&statement);
	if (status != B_OK)
		return status;
	sqlite3_bind_int(statement, 1, count);
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		FileStamp stamp;
		stamp.inode = sqlite3_column_int64(statement, 1);
		stamp.size = sqlite3_column_int64(statement, 2);
		stamp.mtime = sqlite3_column_int64(statement, 3);
		stamp.ctime = sqlite3_column_int64(statement, 4);
		stamps->emplace_back(fPaths.Absolute(StatementCache::ColumnBlob(statement, 0)), stamp);
	}
	// After a failed step the rows read so far stay in `stamps`, beside the error.
	status = code == SQLITE_DONE ? B_OK : StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t StampTable::Clear()
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare("DELETE FROM stamps", &statement);
	return status == B_OK ? StatementCache::Run(statement) : status;
}

status_t StampTable::Drop(const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare("DELETE FROM stamps WHERE path = ?1", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	return StatementCache::Run(statement);
}

status_t StampTable::DropTree(const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare(
		"DELETE FROM stamps WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return status;
	// For the key "a/b" this binds "a/b", "a/b/" and "a/b0": "a/b/c" goes, the sibling "a/b-c"
	// stays.
	StatementCache::BindTree(statement, 1, fPaths.Key(path));
	return StatementCache::Run(statement);
}

status_t StampTable::Put(const std::string& path, const FileStamp& stamp)
{
	sqlite3_stmt* statement;
	status_t status =
		fStatements.Prepare("INSERT OR REPLACE INTO stamps(path, inode, size,"
							" mtime, ctime, taken, tagged) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
			&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	sqlite3_bind_int64(statement, 2, stamp.inode);
	sqlite3_bind_int64(statement, 3, stamp.size);
	sqlite3_bind_int64(statement, 4, stamp.mtime);
	sqlite3_bind_int64(statement, 5, stamp.ctime);
	sqlite3_bind_int64(statement, 6, stamp.taken);
	sqlite3_bind_int(statement, 7, stamp.tagged ? 1 : 0);
	return StatementCache::Run(statement);
}

status_t StampTable::Under(const std::string& path, const Visitor& visit)
{
	sqlite3_stmt* statement;
	// One range (a re-run reads them all, and the two-part condition of the other calls
	// costs twice the time here); the siblings it also holds ("key-a", "key.b") are
	// passed over below.
	status_t status = fStatements.Prepare("SELECT path, inode, size, mtime, ctime, taken, tagged"
										  " FROM stamps WHERE path >= ?1 AND path < ?3",
		&statement);
	if (status != B_OK)
		return status;
	std::string key = fPaths.Key(path);
	StatementCache::BindTree(statement, 1, key);
	// "." is not the lowest key ("-x" sorts before it), so the root's range starts at the empty
	// blob instead.
	if (key == ".")
		StatementCache::BindBlob(statement, 1, std::string());
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, 0));
		size_t size = size_t(sqlite3_column_bytes(statement, 0));
		// Within the range, a row as long as the key is the key itself, and a longer one begins
		// with it, so the byte after that prefix decides: for "a/b", "a/b/c" passes and "a/b-c"
		// does not. The size test also keeps that byte in bounds.
		if (key != "." && !(size == key.size() || (size > key.size() && bytes[key.size()] == '/')))
			continue;
		FileStamp stamp;
		stamp.inode = sqlite3_column_int64(statement, 1);
		stamp.size = sqlite3_column_int64(statement, 2);
		stamp.mtime = sqlite3_column_int64(statement, 3);
		stamp.ctime = sqlite3_column_int64(statement, 4);
		stamp.taken = sqlite3_column_int64(statement, 5);
		stamp.tagged = sqlite3_column_int(statement, 6) != 0;
		// The statement is still being stepped here: a visitor that calls Under on the same
		// connection would have it reset and rebound in mid-walk.
		visit(fPaths.Absolute(StatementCache::ColumnBlob(statement, 0)), stamp);
	}
	status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

}  // namespace bekit

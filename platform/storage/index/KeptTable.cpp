/*
 * Stores, forgets and moves attribute values kept in the database under a file's stored path, each
 * with the file's inode, size and modification time. Put and Drop report a statement that cannot
 * be prepared, while DropTree and MoveTree take that as nothing to do and answer B_OK.
 */
#include "KeptTable.h"

#include <sqlite3.h>

#include <Errors.h>

#include "IndexLock.h"
#include "StatementCache.h"
#include "StoredPaths.h"

namespace bekit {

KeptTable::KeptTable(const IndexLock& lock) : KeptTable(lock.Statements(), lock.Paths())
{}

bool KeptTable::Any()
{
	sqlite3_stmt* statement;
	if (fStatements.Prepare("SELECT EXISTS (SELECT 1 FROM kept)", &statement) != B_OK)
		return false;  // made before values were kept: none are
	// EXISTS yields one row, 0 or 1, even for an empty table, so any code but SQLITE_ROW is a
	// failed read.
	int code = sqlite3_step(statement);
	// A look that fails counts as some: the store is then asked, file by file.
	bool holds = code != SQLITE_ROW || sqlite3_column_int(statement, 0) != 0;
	sqlite3_reset(statement);
	return holds;
}

namespace {

int64 Nanoseconds(const struct timespec& t)
{
	// Widened before multiplying, so that a narrow time_t cannot overflow: 1 s and 5 ns give
	// 1000000005.
	return int64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

status_t KeptTable::Put(const std::string& path, const struct stat& st, const KeptValue& value)
{
	sqlite3_stmt* statement;
	// The primary key is (path, attr), so a second Put of the same attribute replaces the whole
	// row, stamp included.
	status_t status =
		fStatements.Prepare("INSERT OR REPLACE INTO kept(path, attr, type, value,"
							" present, inode, size, mtime) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
			&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	StatementCache::BindBlob(statement, 2, value.name);
	sqlite3_bind_int64(statement, 3, value.type);
	StatementCache::BindBlob(statement, 4, value.value);
	sqlite3_bind_int(statement, 5, value.present ? 1 : 0);
	sqlite3_bind_int64(statement, 6, int64(st.st_ino));
	sqlite3_bind_int64(statement, 7, int64(st.st_size));
	sqlite3_bind_int64(statement, 8, Nanoseconds(st.st_mtim));
	return StatementCache::Run(statement);
}

status_t KeptTable::Drop(const std::string& path, const std::string& attr)
{
	sqlite3_stmt* statement;
	status_t status = attr.empty()
		? fStatements.Prepare("DELETE FROM kept WHERE path = ?1", &statement)
		: fStatements.Prepare("DELETE FROM kept WHERE path = ?1 AND attr = ?2", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	if (!attr.empty())
		StatementCache::BindBlob(statement, 2, attr);
	return StatementCache::Run(statement);
}

status_t KeptTable::DropTree(const std::string& path)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare(
		"DELETE FROM kept WHERE path = ?1 OR (path > ?2 AND path < ?3)", &statement);
	if (status != B_OK)
		return B_OK;  // an index without the table keeps nothing
	StatementCache::BindTree(statement, 1, fPaths.Key(path));
	return StatementCache::Run(statement);
}

status_t KeptTable::MoveTree(const std::string& from, const std::string& to)
{
	sqlite3_stmt* statement;
	// substr counts bytes of a blob from 1. With keys "a/b" and "x", ?5 is 4: "a/b/c" keeps "/c"
	// and becomes "x/c", and "a/b" itself keeps nothing and becomes "x". The cast is needed since
	// || gives text, which never equals a blob key in SQLite. OR REPLACE lets a moved value
	// displace one already at the target path.
	status_t status = fStatements.Prepare(
		"UPDATE OR REPLACE kept SET path ="
		" CAST(?4 || substr(path, ?5) AS BLOB) WHERE path = ?1 OR (path > ?2 AND path < ?3)",
		&statement);
	if (status != B_OK)
		return B_OK;  // an index without the table keeps nothing
	std::string fromKey = fPaths.Key(from);
	StatementCache::BindTree(statement, 1, fromKey);
	StatementCache::BindBlob(statement, 4, fPaths.Key(to));
	sqlite3_bind_int64(statement, 5, int64(fromKey.size()) + 1);
	return StatementCache::Run(statement);
}

}  // namespace bekit

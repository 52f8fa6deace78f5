/*
 * Compiles each SQL literal once per connection and hands the same statement out again, with
 * helpers to bind, step and read it. A caller prepares, binds, then either calls Run or steps and
 * resets the statement itself. Since statements are shared, a second Prepare of the same literal
 * ends the first use.
 */
#include "StatementCache.h"

#include <sqlite3.h>

#include <Errors.h>

#include "KitAssert.h"

namespace bekit {

StatementCache::~StatementCache()
{
	// SQLite wants its statements finalized before the connection closes, so the cache must go
	// before the database does.
	for (auto& entry : fStatements)
		sqlite3_finalize(entry.second);
}

status_t StatementCache::Prepare(const char* sql, sqlite3_stmt** statement)
{
	BEKIT_ASSERT(fLock.HeldByCurrentThread());
	for (auto& entry : fStatements)
		if (entry.first == sql) {
			sqlite3_reset(entry.second);
			sqlite3_clear_bindings(entry.second);
			*statement = entry.second;
			return B_OK;
		}
	int code =
		sqlite3_prepare_v3(fDatabase, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
	if (code != SQLITE_OK)
		return Status(code);
	// Reached only on success: SQL that failed to compile is tried again at the next call.
	fStatements.emplace_back(sql, *statement);
	return B_OK;
}

status_t StatementCache::Run(sqlite3_stmt* statement)
{
	int code = sqlite3_step(statement);
	while (code == SQLITE_ROW)
		code = sqlite3_step(statement);
	status_t status = Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t StatementCache::Status(int code)
{
	// The low byte is the primary code: SQLITE_BUSY_SNAPSHOT (517) masks to 5, SQLITE_BUSY.
	switch (code & 0xff) {
		case SQLITE_OK:
		case SQLITE_ROW:
		case SQLITE_DONE: return B_OK;
		case SQLITE_NOTADB:
		case SQLITE_CORRUPT:
		case SQLITE_FORMAT:
		case SQLITE_SCHEMA:
		case SQLITE_ERROR: return B_BAD_DATA;
		case SQLITE_BUSY:
		case SQLITE_LOCKED: return B_BUSY;
		case SQLITE_FULL: return B_DEVICE_FULL;
		case SQLITE_READONLY:
		case SQLITE_PERM:
		case SQLITE_AUTH: return B_PERMISSION_DENIED;
		case SQLITE_NOMEM: return B_NO_MEMORY;
		case SQLITE_CANTOPEN: return B_ENTRY_NOT_FOUND;
		default: return B_IO_ERROR;
	}
}

// SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary may be passed.
void StatementCache::BindBlob(sqlite3_stmt* statement, int column, const std::string& bytes)
{
	// A null pointer would bind NULL; an empty value is a zero-length blob.
	sqlite3_bind_blob(statement, column, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
		SQLITE_TRANSIENT);
}

std::string StatementCache::ColumnBlob(sqlite3_stmt* statement, int column)
{
	// The pointer lasts only until the next step or reset, hence the copy.
	const void* data = sqlite3_column_blob(statement, column);
	int size = sqlite3_column_bytes(statement, column);
	return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

void StatementCache::BindTree(sqlite3_stmt* statement, int first, const std::string& key)
{
	bool root = key == ".";
	BindBlob(statement, first, key);
	BindBlob(statement, first + 1, root ? std::string() : key + "/");
	// '0' follows '/': every key below `key` sorts before key + "0".
	BindBlob(statement, first + 2, root ? std::string(B_PATH_NAME_LENGTH + 1, '\xff') : key + "0");
}

}  // namespace bekit

/*
 * Stores and fetches single values by key in the index's volume table, both bound as blobs. Get
 * steps its statement once and resets it; Set leaves that to Run.
 */
#include "VolumeFacts.h"

#include <sqlite3.h>

#include "IndexLock.h"
#include "StatementCache.h"

namespace bekit {

VolumeFacts::VolumeFacts(const IndexLock& lock) : fStatements(lock.Statements())
{}

status_t VolumeFacts::Get(const std::string& key, std::string* value)
{
	sqlite3_stmt* statement;
	if (fStatements.Prepare("SELECT value FROM volume WHERE key = ?1", &statement) != B_OK)
		return B_ENTRY_NOT_FOUND;  // an index made before volumes had facts
	StatementCache::BindBlob(statement, 1, key);
	int code = sqlite3_step(statement);
	// Told apart here because Status gives B_OK for a row and for the end alike, which would hide
	// a missing key.
	status_t status = code == SQLITE_ROW ? B_OK
		: code == SQLITE_DONE            ? B_ENTRY_NOT_FOUND
										 : StatementCache::Status(code);
	// Without a row `value` is left as the caller had it.
	if (code == SQLITE_ROW)
		*value = StatementCache::ColumnBlob(statement, 0);
	sqlite3_reset(statement);
	return status;
}

status_t VolumeFacts::Set(const std::string& key, const std::string& value)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare("INSERT OR REPLACE INTO volume(key, value)"
										  " VALUES (?1, ?2)",
		&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, key);
	StatementCache::BindBlob(statement, 2, value);
	return StatementCache::Run(statement);
}

}  // namespace bekit

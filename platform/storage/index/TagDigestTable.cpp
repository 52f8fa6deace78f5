/*
 * Keeps one digest per file and attribute, with files named by their stored key and attributes by
 * their bytes. Read gathers a file's digests into a map; Put writes one row through Run.
 */
#include "TagDigestTable.h"

#include <sqlite3.h>

#include "IndexLock.h"
#include "StatementCache.h"
#include "StoredPaths.h"

namespace bekit {

TagDigestTable::TagDigestTable(const IndexLock& lock)
	: fStatements(lock.Statements()), fPaths(lock.Paths())
{}

status_t TagDigestTable::Read(const std::string& path, std::map<std::string, int64>* digests)
{
	digests->clear();
	sqlite3_stmt* statement;
	// Preparing fails when the table does not exist, and the caller then gets the map emptied
	// above, as for a file without digests.
	if (fStatements.Prepare("SELECT attr, digest FROM tag_digests WHERE path = ?1", &statement)
		!= B_OK)
		return B_OK;  // an index made before these were kept
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW)
		(*digests)[StatementCache::ColumnBlob(statement, 0)] = sqlite3_column_int64(statement, 1);
	// On an error the map keeps the digests read before it.
	status_t status = code == SQLITE_DONE ? B_OK : StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

// Unlike Read, passes a failed prepare on, so the caller learns that nothing was stored.
status_t TagDigestTable::Put(const std::string& path, const std::string& attr, int64 digest)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare("INSERT OR REPLACE INTO tag_digests(path, attr, digest)"
										  " VALUES (?1, ?2, ?3)",
		&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	StatementCache::BindBlob(statement, 2, attr);
	sqlite3_bind_int64(statement, 3, digest);
	return StatementCache::Run(statement);
}

}  // namespace bekit

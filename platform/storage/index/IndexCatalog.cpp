/*
 * Reads and changes the indexes table through statements prepared on the connection of the lock it
 * was made with. Type and List answer from the table, Add inserts a row only if the name is free,
 * and Remove deletes an index together with its entries. No method begins or commits a
 * transaction, so grouping the changes is up to the caller.
 */
#include "IndexCatalog.h"

#include <ctime>
#include <sqlite3.h>

#include "AttrIndex.h"
#include "IndexLock.h"
#include "StatementCache.h"

namespace bekit {

// The status has to be checked before `found`, which is false after an error as well as for an
// unknown name.
status_t IndexCatalog::Type(const std::string& name, type_code* type, bool* found)
{
	*found = false;
	sqlite3_stmt* statement;
	status_t status =
		fLock.Statements().Prepare("SELECT type FROM indexes WHERE name = ?1", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, name);
	int code = sqlite3_step(statement);
	if (code == SQLITE_ROW) {
		*type = type_code(sqlite3_column_int64(statement, 0));
		*found = true;
		// Resetting ends the read; a statement left on its row would keep the read transaction
		// open.
		sqlite3_reset(statement);
		return B_OK;
	}
	status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t IndexCatalog::List(bool countEntries, std::vector<IndexDescription>* list)
{
	list->clear();
	sqlite3_stmt* statement;
	// Both queries return six columns, the second a constant 0 for the count, so one loop reads
	// either. Counting runs a subquery for each index, which the plain listing avoids.
	status_t status = fLock.Statements().Prepare(countEntries
			? "SELECT name, type, flags, created, modified,"
			  " (SELECT count(*) FROM entries WHERE attr = indexes.name) FROM indexes ORDER BY name"
			: "SELECT name, type, flags, created, modified, 0 FROM indexes ORDER BY name",
		&statement);
	if (status != B_OK)
		return status;
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexDescription d;
		d.name = StatementCache::ColumnBlob(statement, 0);
		d.type = type_code(sqlite3_column_int64(statement, 1));
		d.flags = uint32(sqlite3_column_int64(statement, 2));
		d.created = sqlite3_column_int64(statement, 3);
		d.modified = sqlite3_column_int64(statement, 4);
		d.entries = sqlite3_column_int64(statement, 5);
		list->push_back(d);
	}
	// A read that stops on a damaged page says so (index/DamagedIndex.h).
	status = fLock.Checked(StatementCache::Status(code));
	// On an error, the rows read so far stay in `list`.
	sqlite3_reset(statement);
	return status;
}

status_t IndexCatalog::Add(const std::string& name, type_code type, uint32 flags, bool* added)
{
	*added = false;
	sqlite3_stmt* statement;
	// With a name already present the insert succeeds but changes 0 rows, so the status is B_OK
	// and `added` stays false; the existing type and flags are kept.
	status_t status = fLock.Statements().Prepare(
		"INSERT INTO indexes(name, type, flags,"
		" created, modified) VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT(name) DO NOTHING",
		&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, name);
	sqlite3_bind_int64(statement, 2, type);
	sqlite3_bind_int64(statement, 3, flags);
	sqlite3_bind_int64(statement, 4, int64(time(nullptr)));
	status = StatementCache::Run(statement);
	*added = status == B_OK && sqlite3_changes(fLock.Statements().Database()) > 0;
	return status;
}

status_t IndexCatalog::Remove(const std::string& name)
{
	// Entries go first: if that delete fails, the index row stays and the call can be repeated.
	sqlite3_stmt* statement = nullptr;
	status_t status = fLock.Statements().Prepare("DELETE FROM entries WHERE attr = ?1", &statement);
	if (status == B_OK) {
		StatementCache::BindBlob(statement, 1, name);
		status = StatementCache::Run(statement);
	}
	if (status == B_OK)
		status = fLock.Statements().Prepare("DELETE FROM indexes WHERE name = ?1", &statement);
	if (status == B_OK) {
		StatementCache::BindBlob(statement, 1, name);
		status = StatementCache::Run(statement);
	}
	return status;
}

}  // namespace bekit

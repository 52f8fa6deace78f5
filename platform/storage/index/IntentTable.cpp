/*
 * Records paths about to change, deletes the records by id, and finds those whose owner has ended.
 * Insert hands out the row ids that Delete later takes; Abandoned reads what no Delete reached and
 * turns stored paths back into host paths. All of it runs on the statements and database of the
 * lock the object is made from.
 */
#include "IntentTable.h"

#include <sqlite3.h>

#include "IndexLock.h"
#include "IntentOwner.h"
#include "StatementCache.h"
#include "StoredPaths.h"

namespace bekit {

IntentTable::IntentTable(const IndexLock& lock)
	: fStatements(lock.Statements()), fPaths(lock.Paths()), fDatabase(fStatements.Database())
{}

status_t IntentTable::Insert(const std::vector<AttrIndex::Intent>& intents, std::vector<int64>* ids,
	int64* changes)
{
	sqlite3_stmt* statement = nullptr;
	status_t status = fStatements.Prepare("INSERT INTO intents(owner, path, tree)"
										  " VALUES (?1, ?2, ?3)",
		&statement);
	// `ids` is written by index and not grown, so it must already be as long as `intents`. The
	// first failure ends the loop.
	for (size_t i = 0; status == B_OK && i < intents.size(); i++) {
		sqlite3_reset(statement);
		StatementCache::BindBlob(statement, 1, IntentOwner::Self());
		StatementCache::BindBlob(statement, 2, fPaths.Key(intents[i].path));
		sqlite3_bind_int(statement, 3, intents[i].tree ? 1 : 0);
		status = StatementCache::Run(statement);
		*changes += sqlite3_changes(fDatabase);
		(*ids)[i] = sqlite3_last_insert_rowid(fDatabase);
	}
	return status;
}

void IntentTable::InsertRebuild(const std::string& root)
{
	sqlite3_stmt* statement;
	if (fStatements.Prepare("INSERT INTO intents(owner, path, tree) VALUES (CAST('rebuild' AS"
							" BLOB), ?1, 1)",
			&statement)
		!= B_OK)
		return;
	StatementCache::BindBlob(statement, 1, fPaths.Key(root));
	StatementCache::Run(statement);
}

status_t IntentTable::Delete(const std::vector<int64>& ids, int64* changes)
{
	sqlite3_stmt* statement;
	status_t status = fStatements.Prepare("DELETE FROM intents WHERE id = ?1", &statement);
	for (int64 id : ids) {
		if (status != B_OK)
			break;
		// SQLite numbers the rows of a fresh table from 1, so 0 can stand for an intent that has
		// no row.
		if (id == 0)
			continue;
		sqlite3_reset(statement);
		sqlite3_bind_int64(statement, 1, id);
		status = StatementCache::Run(statement);
		*changes += sqlite3_changes(fDatabase);
	}
	return status;
}

std::vector<IntentTable::Left> IntentTable::Abandoned()
{
	std::vector<Left> left;
	sqlite3_stmt* statement;
	if (fStatements.Prepare("SELECT id, owner, path, tree FROM intents", &statement) != B_OK)
		return left;
	while (sqlite3_step(statement) == SQLITE_ROW) {
		// An owner of "rebuild" has no spaces, so Alive finds no process id in it and the row is
		// taken as abandoned.
		if (IntentOwner::Alive(StatementCache::ColumnBlob(statement, 1)))
			continue;  // its writer is still at work, or will be
		left.push_back(Left{sqlite3_column_int64(statement, 0),
			fPaths.Absolute(StatementCache::ColumnBlob(statement, 2)),
			sqlite3_column_int(statement, 3) != 0});
	}
	// Ends the read, which an unreset statement could hold open.
	sqlite3_reset(statement);
	return left;
}

}  // namespace bekit

/*
 * Runs the SELECTs over the entries table and turns their rows into IndexRows or visitor calls.
 * Exact and Range read one batch after a cursor and share Collect, which relies on their column
 * order; At and Under pair each row with its attribute's name. Every scan steps a prepared
 * statement to its end, takes the status from the last step and then resets the statement.
 */
#include "RowScans.h"

#include <sqlite3.h>

#include <Errors.h>

#include "StatementCache.h"
#include "StoredPaths.h"

namespace bekit {

// Expects the columns path, inode, type, value in that order. If a step fails, the rows read
// before it stay in `rows`, so the status must be looked at first.
status_t RowScans::Collect(sqlite3_stmt* statement, std::vector<IndexRow>* rows)
{
	// The rows are written over those already there, so that a scan in batches keeps their
	// strings' buffers.
	size_t count = 0;
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		if (count == rows->size())
			rows->emplace_back();
		IndexRow& row = (*rows)[count++];
		// SQLite gives a null pointer for a blob of no bytes, hence the empty string in its place.
		const void* path = sqlite3_column_blob(statement, 0);
		fPaths.AbsoluteInto(path ? static_cast<const char*>(path) : "",
			size_t(sqlite3_column_bytes(statement, 0)), &row.path);
		row.inode = sqlite3_column_int64(statement, 1);
		row.TakeStoredType(sqlite3_column_int64(statement, 2));
		const void* value = sqlite3_column_blob(statement, 3);
		row.value.assign(value ? static_cast<const char*>(value) : "",
			size_t(sqlite3_column_bytes(statement, 3)));
	}
	rows->resize(count);
	// The status is taken from the last step, before the reset. Without the reset, a scan that
	// stopped early could keep its read transaction open.
	status_t status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t RowScans::Exact(const std::string& attr, const std::string& value,
	const std::string& cursorPath, int limit, std::vector<IndexRow>* rows)
{
	rows->clear();
	sqlite3_stmt* statement;
	// The index holds every column selected, so the table itself is not read. With attr and value
	// fixed, its order is path order: no sort is needed and LIMIT stops the scan early. INDEXED BY
	// makes the prepare fail if the index is missing, instead of falling back to a slower plan.
	status_t status = fStatements.Prepare(
		"SELECT path, inode, type, value FROM entries"
		" INDEXED BY entries_by_value WHERE attr = ?1 AND value = ?2 AND path > ?3"
		" ORDER BY path LIMIT ?4",
		&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, attr);
	StatementCache::BindBlob(statement, 2, value);
	// An empty cursor is bound as it is, not made into a key, so that the scan starts before the
	// first path.
	StatementCache::BindBlob(statement, 3,
		cursorPath.empty() ? cursorPath : fPaths.Key(cursorPath));
	sqlite3_bind_int(statement, 4, limit);
	return Collect(statement, rows);
}

status_t RowScans::Range(const std::string& attr, const std::string& cursorValue,
	const std::string& cursorPath, bool hasUpper, const std::string& upper, bool upperInclusive,
	int limit, std::vector<IndexRow>* rows)
{
	rows->clear();
	sqlite3_stmt* statement;
	// The pair compares value first, then path. After the cursor ("b", "p2") come ("b", "p3") and
	// ("c", "p1"), but not ("b", "p1"). A path has one row per attribute, so no two rows of an
	// attribute share a pair, and a next batch from the last row's pair neither repeats nor skips
	// one. With an empty path, rows whose value equals cursorValue are included.
	const char* sql = !hasUpper
		? "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) ORDER BY value, path LIMIT ?4"
		: upperInclusive
		? "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) AND value <= ?5"
		  " ORDER BY value, path LIMIT ?4"
		: "SELECT path, inode, type, value FROM entries INDEXED BY entries_by_value"
		  " WHERE attr = ?1 AND (value, path) > (?2, ?3) AND value < ?5"
		  " ORDER BY value, path LIMIT ?4";
	status_t status = fStatements.Prepare(sql, &statement);
	if (status != B_OK) {
		rows->clear();
		return status;
	}
	StatementCache::BindBlob(statement, 1, attr);
	StatementCache::BindBlob(statement, 2, cursorValue);
	StatementCache::BindBlob(statement, 3,
		cursorPath.empty() ? cursorPath : fPaths.Key(cursorPath));
	sqlite3_bind_int(statement, 4, limit);
	// The statement without an upper bound has no ?5 to bind; the other parameters have the same
	// numbers in all three.
	if (hasUpper)
		StatementCache::BindBlob(statement, 5, upper);
	return Collect(statement, rows);
}

status_t RowScans::ValueRows(const std::string& attr, const ValueRowVisitor& visit)
{
	sqlite3_stmt* statement;
	status_t status =
		fStatements.Prepare("SELECT value, path, inode FROM entries"
							" INDEXED BY entries_by_value WHERE attr = ?1 ORDER BY value, path",
			&statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, attr);
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		const char* value = static_cast<const char*>(sqlite3_column_blob(statement, 0));
		size_t valueSize = size_t(sqlite3_column_bytes(statement, 0));
		const char* key = static_cast<const char*>(sqlite3_column_blob(statement, 1));
		size_t keySize = size_t(sqlite3_column_bytes(statement, 1));
		// Both pointers are SQLite's own memory, replaced by the next step, and the bytes need not
		// end in a NUL: the visitor must go by the sizes and copy what it keeps.
		visit(value ? value : "", valueSize, key ? key : "", keySize,
			sqlite3_column_int64(statement, 2));
	}
	status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t RowScans::At(const std::string& path, std::vector<std::pair<std::string, IndexRow>>* rows)
{
	rows->clear();
	sqlite3_stmt* statement;
	// path leads the table's primary key, so this reads just the rows of that path.
	status_t status = fStatements.Prepare(
		"SELECT attr, inode, type, value FROM entries WHERE path = ?1", &statement);
	if (status != B_OK)
		return status;
	StatementCache::BindBlob(statement, 1, fPaths.Key(path));
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexRow row;
		row.path = path;
		row.inode = sqlite3_column_int64(statement, 1);
		row.TakeStoredType(sqlite3_column_int64(statement, 2));
		row.value = StatementCache::ColumnBlob(statement, 3);
		rows->emplace_back(StatementCache::ColumnBlob(statement, 0), std::move(row));
	}
	status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

status_t RowScans::Under(const std::string& path,
	std::vector<std::pair<std::string, IndexRow>>* rows)
{
	rows->clear();
	sqlite3_stmt* statement;
	// The first term takes the path itself, the range what lies below it. A key sorts before
	// longer ones that begin with it, so the path's own rows come first.
	status_t status =
		fStatements.Prepare("SELECT attr, path, inode, type, value FROM entries"
							" WHERE path = ?1 OR (path > ?2 AND path < ?3) ORDER BY path",
			&statement);
	if (status != B_OK)
		return status;
	// Fills ?1 to ?3 from the one key.
	StatementCache::BindTree(statement, 1, fPaths.Key(path));
	int code;
	while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
		IndexRow row;
		row.path = fPaths.Absolute(StatementCache::ColumnBlob(statement, 1));
		row.inode = sqlite3_column_int64(statement, 2);
		row.TakeStoredType(sqlite3_column_int64(statement, 3));
		row.value = StatementCache::ColumnBlob(statement, 4);
		rows->emplace_back(StatementCache::ColumnBlob(statement, 0), std::move(row));
	}
	status = StatementCache::Status(code);
	sqlite3_reset(statement);
	return status;
}

}  // namespace bekit

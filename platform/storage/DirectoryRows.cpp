/*
 * Reads and deletes the index rows of one directory through key ranges on the entries and stamps
 * tables. Each call locks the index, flushes its pending rows and turns a path into a key. Read
 * then runs SkipScan once per table, and the Take functions collect the current row into the
 * entry's Held; ReadOne steps the same statements without skipping. Results are complete only when
 * B_OK is returned, since a failure can leave them partly filled.
 */
#include "DirectoryRows.h"

#include "IndexLock.h"
#include "index/StatementCache.h"

#include <functional>
#include <sqlite3.h>

namespace bekit {

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes, so SkipScan may change its lower bound while the
// statement is still bound.
void Bind(sqlite3_stmt* statement, int column, const std::string& bytes)
{
	// A null pointer would bind NULL.
	sqlite3_bind_blob(statement, column, bytes.empty() ? "" : bytes.data(), int(bytes.size()),
		SQLITE_TRANSIENT);
}

std::string Blob(sqlite3_stmt* statement, int column)
{
	// SQLite returns a null pointer for a zero-length blob as well as for NULL; both become an
	// empty string.
	const void* data = sqlite3_column_blob(statement, column);
	return data ? std::string(static_cast<const char*>(data),
			   size_t(sqlite3_column_bytes(statement, column)))
				: std::string();
}

// The keys of a directory's entries start with `prefix` and sort below `end`.
struct Range {
	std::string prefix;
	std::string end;
};

Range RangeBelow(const std::string& key)
{
	// The root's entries are stored without a prefix; keys outside the root start with '/'.
	if (key == ".")
		return {std::string(), std::string(B_PATH_NAME_LENGTH + 1, '\xff')};
	// For "a/b" the range runs from "a/b/" up to "a/b0". As '0' is the byte after '/', it holds
	// exactly the keys that begin with "a/b/", and neither "a/b" itself nor a sibling such as "a/b
	// c".
	return {key + "/", key + "0"};
}

// Steps `sql` (?1 the lowest key, inclusive; ?2 the end, exclusive; the key in column 0) over
// the keys of the directory's entries, skipping each subtree at its first key.
status_t SkipScan(sqlite3_stmt* statement, const Range& range,
	const std::function<void(const std::string& leaf)>& visit, std::set<std::string>* below,
	const std::function<status_t(int)>& check)
{
	// Below "a", with keys "a/b", "a/b c", "a/b/c", "a/b/d" and "a/e", the first two are visited.
	// "a/b/c" puts "b" into `below` and restarts at "a/b0", so "a/b/d" is not read and "a/e" comes
	// next. The bound grows with each restart, so no key is visited twice and the loop ends.
	std::string lower = range.prefix;
	for (;;) {
		sqlite3_reset(statement);
		Bind(statement, 1, lower);
		Bind(statement, 2, range.end);
		int code;
		bool skipped = false;
		while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
			const char* key = static_cast<const char*>(sqlite3_column_blob(statement, 0));
			size_t size = size_t(sqlite3_column_bytes(statement, 0));
			// The leaf is copied because the key's memory belongs to the statement and is gone
			// after the next step or reset.
			std::string leaf(key + range.prefix.size(), size - range.prefix.size());
			size_t slash = leaf.find('/');
			if (slash == std::string::npos) {
				if (leaf != ".")  // the root itself
					visit(leaf);
				continue;
			}
			leaf.resize(slash);
			// The leaf is empty when the root is scanned and a key outside it, such as "/x/y",
			// turns up. The bound then becomes "0", which passes all keys starting with '/' in one
			// seek.
			if (!leaf.empty() && below)
				below->insert(leaf);
			lower = range.prefix + leaf + "0";
			skipped = true;
			break;
		}
		if (!skipped) {
			status_t status = check(code);
			sqlite3_reset(statement);
			return status;
		}
	}
}

// SkipScan relies on the order by path and on the key in column 0; TakeRow and TakeStamp read the
// other columns by position, so a changed list must be changed there too.
const char kEntries[] = "SELECT path, attr, inode, type, value FROM entries"
						" WHERE path >= ?1 AND path < ?2 ORDER BY path";
const char kStamps[] = "SELECT path, inode, size, mtime, ctime, taken, tagged FROM stamps"
					   " WHERE path >= ?1 AND path < ?2 ORDER BY path";

void TakeRow(sqlite3_stmt* statement, DirectoryRows::Held* held)
{
	IndexRow row;
	row.inode = sqlite3_column_int64(statement, 2);
	row.TakeStoredType(sqlite3_column_int64(statement, 3));
	row.value = Blob(statement, 4);
	// Appends, because an entry has a row for each attribute and the scan visits its leaf once per
	// row.
	held->rows.emplace_back(Blob(statement, 1), std::move(row));
}

void TakeStamp(sqlite3_stmt* statement, DirectoryRows::Held* held)
{
	held->stamped = true;
	held->stamp.inode = sqlite3_column_int64(statement, 1);
	held->stamp.size = sqlite3_column_int64(statement, 2);
	held->stamp.mtime = sqlite3_column_int64(statement, 3);
	held->stamp.ctime = sqlite3_column_int64(statement, 4);
	held->stamp.taken = sqlite3_column_int64(statement, 5);
	held->stamp.tagged = sqlite3_column_int(statement, 6) != 0;
}

}  // namespace

status_t DirectoryRows::Read(AttrIndex& index, const std::string& directory, bool stamps,
	Entries* entries, std::set<std::string>* below)
{
	IndexLock lock(index);
	entries->clear();
	if (below)
		below->clear();
	if (status_t flushed = index.Flush(); flushed != B_OK)
		return flushed;
	Range range = RangeBelow(index.Key(directory));
	auto check = [](int code) { return StatementCache::Status(code); };
	sqlite3_stmt* statement;
	status_t status = index.Statements().Prepare(kEntries, &statement);
	if (status == B_OK)
		status = SkipScan(
			statement, range,
			[&](const std::string& leaf) { TakeRow(statement, &(*entries)[leaf]); }, below, check);
	if (status == B_OK && stamps)
		status = index.Statements().Prepare(kStamps, &statement);
	// An entry with a stamp but no rows is created here by the map lookup. `below` gathers leaves
	// from both tables, and the set keeps each once.
	if (status == B_OK && stamps)
		status = SkipScan(
			statement, range,
			[&](const std::string& leaf) { TakeStamp(statement, &(*entries)[leaf]); }, below,
			check);
	return status;
}

status_t DirectoryRows::ReadOne(AttrIndex& index, const std::string& path, bool stamps, Held* held)
{
	IndexLock lock(index);
	*held = Held();
	if (status_t flushed = index.Flush(); flushed != B_OK)
		return flushed;
	// The same statements, over the range of exactly one key.
	std::string key = index.Key(path);
	// The key with a zero byte added is the very next string in byte order, so the half-open range
	// contains this key alone.
	std::string next = key + std::string(1, '\0');
	sqlite3_stmt* statement;
	status_t status = index.Statements().Prepare(kEntries, &statement);
	int code = SQLITE_DONE;
	if (status == B_OK) {
		Bind(statement, 1, key);
		Bind(statement, 2, next);
		while ((code = sqlite3_step(statement)) == SQLITE_ROW)
			TakeRow(statement, held);
		status = StatementCache::Status(code);
		sqlite3_reset(statement);
	}
	if (status == B_OK && stamps)
		status = index.Statements().Prepare(kStamps, &statement);
	if (status == B_OK && stamps) {
		Bind(statement, 1, key);
		Bind(statement, 2, next);
		while ((code = sqlite3_step(statement)) == SQLITE_ROW)
			TakeStamp(statement, held);
		status = StatementCache::Status(code);
		sqlite3_reset(statement);
	}
	return status;
}

status_t DirectoryRows::DropBelow(AttrIndex& index, const std::string& path, int64* dropped)
{
	IndexLock lock(index);
	*dropped = 0;
	if (status_t flushed = index.Flush(); flushed != B_OK)
		return flushed;
	std::string key = index.Key(path);
	// The root's range would cover the whole index, so clearing it this way is refused.
	if (key == ".")
		return B_NOT_ALLOWED;
	Range range = RangeBelow(key);
	sqlite3_stmt* statement;
	status_t status = index.Statements().Prepare(
		"DELETE FROM entries WHERE path >= ?1 AND path < ?2", &statement);
	if (status != B_OK)
		return status;
	Bind(statement, 1, range.prefix);
	Bind(statement, 2, range.end);
	status = StatementCache::Run(statement);
	if (status != B_OK)
		return status;
	*dropped = sqlite3_changes(index.fDatabase);
	// The count was read before this statement because sqlite3_changes reports the latest DELETE
	// only. `dropped` therefore counts rows of entries, not stamps, and stays set if removing the
	// stamps fails.
	status =
		index.Statements().Prepare("DELETE FROM stamps WHERE path >= ?1 AND path < ?2", &statement);
	if (status != B_OK)
		return status;
	Bind(statement, 1, range.prefix);
	Bind(statement, 2, range.end);
	return StatementCache::Run(statement);
}

}  // namespace bekit

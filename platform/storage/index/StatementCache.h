// The prepared statements of one index connection, kept for its life, and the small
// helpers every statement of the index uses: blob binding, blob columns, the key range of
// a tree, and SQLite's result codes as kit statuses.
//
// Threads: none of its own; a statement is reset and rebound by whoever prepares it next,
// so it is used only under its connection's lock, which Prepare asserts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "OwnedMutex.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bekit {

class StatementCache {
public:
	// `lock`: the connection's, held by whoever prepares a statement.
	StatementCache(sqlite3* database, const OwnedMutex& lock) : fDatabase(database), fLock(lock) {}
	~StatementCache();
	StatementCache(const StatementCache&) = delete;
	StatementCache& operator=(const StatementCache&) = delete;

	sqlite3* Database() const { return fDatabase; }
	// The statement for `sql` (a string literal: the pointer is the key), reset and
	// with its bindings cleared.
	status_t Prepare(const char* sql, sqlite3_stmt** statement);
	// Steps it to the end, then resets it.
	static status_t Run(sqlite3_stmt* statement);

	static status_t Status(int sqliteCode);
	static void BindBlob(sqlite3_stmt* statement, int column, const std::string& bytes);
	static std::string ColumnBlob(sqlite3_stmt* statement, int column);
	// Binds key, low and high for "path = key OR (path > low AND path < high)": the key
	// and everything below it ("." is the root, above every other key).
	static void BindTree(sqlite3_stmt* statement, int first, const std::string& key);

private:
	sqlite3* fDatabase;
	const OwnedMutex& fLock;
	std::vector<std::pair<const char*, sqlite3_stmt*>> fStatements;
};

}  // namespace bekit

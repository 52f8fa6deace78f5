// The reads of the entries table: candidate scans for queries (by value, through
// entries_by_value alone), and the rows of one path or of a tree.
//
//   scan         rows                                      order           from
//   Exact        attr, value == v, path > cursor           path            entries_by_value
//   Range        attr, (value, path) > cursor, value < or  value, path     entries_by_value
//                <= upper when bounded
//   ValueRows    attr, all                                 value, path     entries_by_value
//   At           path == p, every attr                     (any)           entries
//   Under        path p and below it, every attr           path            entries
// Scans answer host paths; ValueRows hands its visitor the stored paths.
//
// Threads: uses the connection's statements, so only under the connection's lock
// (AttrIndex makes one per call, under it; every statement prepared asserts it).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "IndexRow.h"

struct sqlite3_stmt;

namespace bekit {

class StatementCache;
class StoredPaths;

class RowScans {
public:
	using ValueRowVisitor = std::function<void(const char* value, size_t valueSize, const char* key,
		size_t keySize, int64 inode)>;

	RowScans(StatementCache& statements, const StoredPaths& paths)
		: fStatements(statements), fPaths(paths)
	{}

	// At most `limit` rows after the cursor (cursorValue, cursorPath; an empty path is
	// before every row).
	status_t Exact(const std::string& attr, const std::string& value, const std::string& cursorPath,
		int limit, std::vector<IndexRow>* rows);
	status_t Range(const std::string& attr, const std::string& cursorValue,
		const std::string& cursorPath, bool hasUpper, const std::string& upper, bool upperInclusive,
		int limit, std::vector<IndexRow>* rows);
	// The bytes are valid during the call of `visit`.
	status_t ValueRows(const std::string& attr, const ValueRowVisitor& visit);
	status_t At(const std::string& path, std::vector<std::pair<std::string, IndexRow>>* rows);
	status_t Under(const std::string& path, std::vector<std::pair<std::string, IndexRow>>* rows);

private:
	status_t Collect(sqlite3_stmt* statement, std::vector<IndexRow>* rows);

	StatementCache& fStatements;
	const StoredPaths& fPaths;
};

}  // namespace bekit

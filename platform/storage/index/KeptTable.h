// The kept table (AttrIndex.h; KeptAttributes.h): attributes of files that refuse them,
// by stored path and attribute, with the stamp of the file they belong to.
//
// An index without the table (made read-only by a build before it) keeps nothing: moving
// or dropping there does nothing.
//
// Threads: uses the connection's statements, so only under the connection's lock (made
// from an IndexLock, or by AttrIndex under it; every statement prepared asserts it).
#pragma once

#include <string>
#include <sys/stat.h>

#include "KeptAttributes.h"

namespace bekit {

class IndexLock;
class StatementCache;
class StoredPaths;

class KeptTable {
public:
	KeptTable(StatementCache& statements, const StoredPaths& paths)
		: fStatements(statements), fPaths(paths)
	{}
	explicit KeptTable(const IndexLock& lock);

	// Whether any attribute is kept for a file of the volume (false without the table). Rows
	// and the kept values they index commit together, so a reader that asks after reading
	// rows knows whether those rows may need the store.
	bool Any();

	status_t Put(const std::string& path, const struct stat& st, const KeptValue& value);
	// Forgets one value, or every value of the path when `attr` is empty.
	status_t Drop(const std::string& path, const std::string& attr);
	// The values of a tree move with it (a rename through the kit).
	status_t MoveTree(const std::string& from, const std::string& to);
	// The values of a tree removed through the kit.
	status_t DropTree(const std::string& path);

private:
	StatementCache& fStatements;
	const StoredPaths& fPaths;
};

}  // namespace bekit

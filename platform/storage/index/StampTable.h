// The stamps table (AttrIndex.h; FileStamp.h): per file, what the last reader or writer
// saw when its rows were right. A stamp only ever saves work: a missing one costs one
// reading of the file.
//
// Threads: uses the connection's statements, so only under the connection's lock (made
// from an IndexLock, or by AttrIndex under it; every statement prepared asserts it).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FileStamp.h"

namespace bekit {

class IndexLock;
class StatementCache;
class StoredPaths;

class StampTable {
public:
	using Visitor = std::function<void(const std::string& path, const FileStamp& stamp)>;

	StampTable(StatementCache& statements, const StoredPaths& paths)
		: fStatements(statements), fPaths(paths)
	{}
	explicit StampTable(const IndexLock& lock);

	// The stamps of `path` and below it, with host paths.
	status_t Under(const std::string& path, const Visitor& visit);
	status_t Put(const std::string& path, const FileStamp& stamp);
	status_t Drop(const std::string& path);
	status_t DropTree(const std::string& path);
	status_t Clear();
	// Up to `count` stamps, of any files, with host paths (no `taken` nor `tagged`).
	status_t Sample(int count, std::vector<std::pair<std::string, FileStamp>>* stamps);

private:
	StatementCache& fStatements;
	const StoredPaths& fPaths;
};

}  // namespace bekit

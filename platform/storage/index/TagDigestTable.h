// The tag_digests table (AttrIndex.h): per file and attribute, a digest of the value
// tagwright last wrote from the file's tags, so that a value set since is known. An index
// made before these were kept has none: reading answers none, writing fails.
//
// Threads: under the connection's lock, which the IndexLock it is made from holds.
#pragma once

#include <map>
#include <string>

#include <SupportDefs.h>

namespace bekit {

class IndexLock;
class StatementCache;
class StoredPaths;

class TagDigestTable {
public:
	explicit TagDigestTable(const IndexLock& lock);

	status_t Read(const std::string& path, std::map<std::string, int64>* digests);
	status_t Put(const std::string& path, const std::string& attr, int64 digest);

private:
	StatementCache& fStatements;
	const StoredPaths& fPaths;
};

}  // namespace bekit

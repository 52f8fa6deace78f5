// The indexes table (AttrIndex.h): one row per index, with its type, flags and the times
// it was made and last changed. What is cached of it inside a transaction, and when a
// change to it commits, is AttrIndex's.
//
// Threads: under the connection's lock, which the IndexLock it is made from holds.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

class IndexLock;
struct IndexDescription;

class IndexCatalog {
public:
	explicit IndexCatalog(const IndexLock& lock) : fLock(lock) {}

	// The type of the index of that name; `found` false when there is none.
	status_t Type(const std::string& name, type_code* type, bool* found);
	// Every index, by name; with `countEntries`, each one's rows counted too.
	status_t List(bool countEntries, std::vector<IndexDescription>* list);
	// Adds the index unless one of that name is there (made by another process since it
	// was looked for); `added` says whether this call added it.
	status_t Add(const std::string& name, type_code type, uint32 flags, bool* added);
	// The index's rows, then the index.
	status_t Remove(const std::string& name);

private:
	const IndexLock& fLock;
};

}  // namespace bekit

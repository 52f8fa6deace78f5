// The intents table (AttrIndex.h): the paths a writer is about to change, with its owner
// (IntentOwner.h), until the change's rows commit. Whether an insert is synced and which
// transaction carries it is the caller's (AttrIndex::Intend, AttrIndex::Fulfil).
//
//   row written by        owner              repaired when
//   a writer              IntentOwner::Self  its owner no longer runs
//   a damaged index's     "rebuild"          the next opening (no process has that name):
//   replacement                              the whole volume is read in
//
// Threads: under the connection's lock, which the IndexLock it is made from holds.
#pragma once

#include <string>
#include <vector>

#include "AttrIndex.h"

struct sqlite3;

namespace bekit {

class IndexLock;
class StatementCache;
class StoredPaths;

class IntentTable {
public:
	struct Left {
		int64 id;
		std::string path;  // host path
		bool tree;
	};

	explicit IntentTable(const IndexLock& lock);

	// One row per intent, owned by this process; `ids` gets each row's id as inserted
	// (the caller clears them should its transaction fail), `changes` what each insert
	// changed, added up.
	status_t Insert(const std::vector<AttrIndex::Intent>& intents, std::vector<int64>* ids,
		int64* changes);
	// The whole volume, for a replaced index: best effort, its failure leaves the index empty.
	void InsertRebuild(const std::string& root);
	// Removes the rows of `ids`, passing over ids of 0; `changes` as for Insert.
	status_t Delete(const std::vector<int64>& ids, int64* changes);
	// The rows whose owner no longer runs; none when the table cannot be read.
	std::vector<Left> Abandoned();

private:
	StatementCache& fStatements;
	const StoredPaths& fPaths;
	sqlite3* fDatabase;
};

}  // namespace bekit

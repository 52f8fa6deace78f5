// Holds an index connection's lock for its own life: the proof a caller hands to code
// that needs several calls of the index to see one state (a multi-call read, a repair of
// a row just read), and what an IndexTransaction is built on.
//
// Lifetime and threads: lives on one thread's stack, inside the life of its AttrIndex;
// the lock is recursive, so the index's own calls, which take it too, may be made under
// it. Never held while waiting for another thread that uses the same index.
#pragma once

#include "AttrIndex.h"

namespace bekit {

class IndexLock {
public:
	explicit IndexLock(AttrIndex& index) : fIndex(index) { fIndex.fMutex.lock(); }
	~IndexLock() { fIndex.fMutex.unlock(); }
	IndexLock(const IndexLock&) = delete;
	IndexLock& operator=(const IndexLock&) = delete;

	AttrIndex& Index() const { return fIndex; }
	// What the index's tables (index/) are read and written by while the lock is held.
	StatementCache& Statements() const { return fIndex.Statements(); }
	const StoredPaths& Paths() const { return fIndex.fPaths; }
	// Notes damage when `status` came from a malformed database (index/DamagedIndex.h).
	status_t Checked(status_t status) const { return fIndex.Checked(status); }

private:
	AttrIndex& fIndex;
};

}  // namespace bekit

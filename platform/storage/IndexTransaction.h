// A change to one index that commits as one, made while its connection's lock is held:
// the lock is taken (or kept) on construction and the transaction begun; Commit() commits
// it; destroyed uncommitted, it is rolled back. Its existence proves the lock is held.
//
// Inside a transaction this connection already has open (a SharedTransaction of another
// thread, say), it nests: its Commit() leaves the commit to the outer one, and its
// rollback ends the outer one too (the whole transaction is then undone).
//
// Lifetime and threads: lives on one thread's stack, inside the life of its AttrIndex.
#pragma once

#include "IndexLock.h"
#include "KitAssert.h"

namespace bekit {

class IndexTransaction {
public:
	explicit IndexTransaction(AttrIndex& index) : fLock(index), fStatus(index.Begin()) {}
	explicit IndexTransaction(const IndexLock& held) : IndexTransaction(held.Index()) {}
	~IndexTransaction()
	{
		if (fStatus == B_OK && !fEnded)
			fLock.Index().Rollback();
	}
	IndexTransaction(const IndexTransaction&) = delete;
	IndexTransaction& operator=(const IndexTransaction&) = delete;

	// Whether it began; if not, there is nothing to commit or roll back.
	status_t Status() const { return fStatus; }
	// A failed commit has been rolled back.
	status_t Commit()
	{
		BEKIT_ASSERT(fLock.Index().LockHeld());
		fEnded = true;
		return fStatus == B_OK ? fLock.Index().Commit() : fStatus;
	}
	void Rollback()
	{
		BEKIT_ASSERT(fLock.Index().LockHeld());
		if (fStatus == B_OK && !fEnded)
			fLock.Index().Rollback();
		fEnded = true;
	}
	const IndexLock& Lock() const { return fLock; }

private:
	IndexLock fLock;
	status_t fStatus;
	bool fEnded = false;
};

}  // namespace bekit

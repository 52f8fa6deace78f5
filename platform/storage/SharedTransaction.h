// A transaction of one index left open across calls, which attribute writers on other
// threads of the process join (their rows wait in the index until it commits; see
// AttrIndex::PutLater). It holds the database's write lock from construction to its end,
// but not the connection's lock: each call of the index takes that for its own length,
// so that the writers can go on while it is open. Begun on construction; Commit() commits
// it; destroyed uncommitted, it is rolled back.
//
// Whoever holds one keeps it until the writes made inside it have returned, and learns of
// a row that failed from Commit(). Nested as IndexTransaction is.
//
// Lifetime and threads: owned by one thread (the one that commits it); keeps its index
// alive.
#pragma once

#include <memory>
#include <thread>

#include "IndexLock.h"
#include "KitAssert.h"

namespace bekit {

class SharedTransaction {
public:
	explicit SharedTransaction(std::shared_ptr<AttrIndex> index)
		: fIndex(std::move(index)), fStatus(fIndex->Begin())
	{}
	~SharedTransaction() { Rollback(); }
	SharedTransaction(const SharedTransaction&) = delete;
	SharedTransaction& operator=(const SharedTransaction&) = delete;

	// Whether it began; if not, there is nothing to commit or roll back.
	status_t Status() const { return fStatus; }
	// Begun and not yet ended.
	bool Open() const { return fStatus == B_OK && !fEnded; }
	AttrIndex& Index() const { return *fIndex; }
	// A failed commit has been rolled back.
	status_t Commit()
	{
		BEKIT_ASSERT(fOwner == std::this_thread::get_id());
		if (!Open())
			return fStatus;
		fEnded = true;
		return fIndex->Commit();
	}
	void Rollback()
	{
		BEKIT_ASSERT(fOwner == std::this_thread::get_id());
		if (Open())
			fIndex->Rollback();
		fEnded = true;
	}

private:
	std::shared_ptr<AttrIndex> fIndex;
	status_t fStatus;
	bool fEnded = false;
	std::thread::id fOwner = std::this_thread::get_id();
};

}  // namespace bekit

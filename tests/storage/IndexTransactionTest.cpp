// The index's transactions: an IndexTransaction holds the connection's lock for its life,
// a SharedTransaction does not (writers on other threads join it); either keeps the rows
// written inside only when committed.
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include <Errors.h>
#include <Node.h>
#include <fs_index.h>

#include "AttrIndex.h"
#include "IndexTransaction.h"
#include "SharedTransaction.h"
#include "StorageFixture.h"
#include "VolumeTable.h"

namespace {

// Drives both kinds of transaction against one real index and judges them from outside. SetUp
// makes a volume, creates a string index for Audio:Genre and opens it into fIndex, which both
// tests pass to the transactions they make. One test writes a genre inside a transaction and then
// asks a query whether the row stayed. The other follows LockHeld and InTransaction through
// nesting, commit and destruction. LockHeld answers for the calling thread, so HeldElsewhere
// repeats the question from a second one.
class IndexTransactions : public StorageFixture {
protected:
	void SetUp() override
	{
		MakeVolumes(1);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
		auto table = bekit::VolumeTable::Current();
		ASSERT_EQ(bekit::AttrIndex::Open(*table->ByDevice(Device(0)), false, &fIndex), B_OK);
	}

	static void WriteGenre(const std::string& path, const char* genre)
	{
		BNode node(path.c_str());
		// The terminating NUL is part of the value: "Genre1" is written as 7 bytes.
		ssize_t length = ssize_t(strlen(genre) + 1);
		ASSERT_EQ(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre, size_t(length)), length);
	}

	static bool HeldElsewhere(const bekit::AttrIndex& index)
	{
		// Starting at true, a passing EXPECT_FALSE proves that the thread stored its answer;
		// join() orders that store before the return.
		bool held = true;
		std::thread([&] { held = index.LockHeld(); }).join();
		return held;
	}

	std::shared_ptr<bekit::AttrIndex> fIndex;
};

TEST_F(IndexTransactions, RowsWrittenInsideStayOnlyWhenCommitted)
{
	int n = 0;
	for (bool shared : {false, true})
		for (bool commit : {false, true}) {
			SCOPED_TRACE(std::string(shared ? "shared" : "locked")
				+ (commit ? ", committed" : ", destroyed uncommitted"));
			// The path takes n before the increment and the genre takes it after, so the first
			// round tags song0 with Genre1. No value repeats, and a row left by one round cannot
			// answer the query of another.
			std::string path = File(0, "song" + std::to_string(n++));
			std::string genre = "Genre" + std::to_string(n);
			if (shared) {
				bekit::SharedTransaction transaction(fIndex);
				ASSERT_EQ(transaction.Status(), B_OK);
				// Written and joined before Commit, which has to run on the thread that made the
				// transaction.
				std::thread([&] { WriteGenre(path, genre.c_str()); }).join();
				if (commit) {
					EXPECT_EQ(transaction.Commit(), B_OK);
				}
			} else {
				bekit::IndexTransaction transaction(*fIndex);
				ASSERT_EQ(transaction.Status(), B_OK);
				WriteGenre(path, genre.c_str());
				if (commit) {
					EXPECT_EQ(transaction.Commit(), B_OK);
				}
			}
			// Both transactions are out of scope here, so an uncommitted one has already been
			// ended by its destructor.
			EXPECT_FALSE(fIndex->InTransaction());
			EXPECT_EQ(Paths(0, "Audio:Genre=='" + genre + "'"),
				commit ? std::vector<std::string>{path} : std::vector<std::string>{});
		}
}

TEST_F(IndexTransactions, OnlyTheLockedKindHoldsTheLockAndOnlyOnItsThread)
{
	{
		bekit::IndexTransaction transaction(*fIndex);
		ASSERT_EQ(transaction.Status(), B_OK);
		EXPECT_TRUE(fIndex->LockHeld());
		EXPECT_FALSE(HeldElsewhere(*fIndex));
		{
			// Nested, as an attribute write inside it nests: the lock outlives the inner one.
			bekit::IndexTransaction inner(transaction.Lock());
			EXPECT_EQ(inner.Commit(), B_OK);
		}
		EXPECT_TRUE(fIndex->LockHeld());
		EXPECT_TRUE(fIndex->InTransaction());
	}
	// The outer transaction was never committed: its destructor alone has to end it and release
	// the lock.
	EXPECT_FALSE(fIndex->LockHeld());
	EXPECT_FALSE(fIndex->InTransaction());

	bekit::SharedTransaction shared(fIndex);
	ASSERT_EQ(shared.Status(), B_OK);
	EXPECT_TRUE(fIndex->InTransaction());
	EXPECT_FALSE(fIndex->LockHeld());
	EXPECT_EQ(shared.Commit(), B_OK);
	EXPECT_FALSE(fIndex->InTransaction());
}

}  // namespace

// The index's lock and thread rules, asserted where they are stated: a table of the index
// is used only while its connection's lock is held, and a shared transaction ends on the
// thread that owns it. Built only where the kit's assertions are on (debug and sanitizer
// builds).
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <fs_index.h>

#include "AttrIndex.h"
#include "index/KeptTable.h"
#include "IndexLock.h"
#include "KitAssert.h"
#include "SharedTransaction.h"
#include "StorageFixture.h"
#include "VolumeTable.h"

namespace {

class IndexRules : public StorageFixture {
protected:
	void SetUp() override
	{
		static_assert(BEKIT_ASSERTIONS, "built only where the kit's assertions are compiled in");
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		MakeVolumes(1);
		ASSERT_EQ(fs_create_index(Device(0), "Audio:Genre", B_STRING_TYPE, 0), B_OK);
		auto table = bekit::VolumeTable::Current();
		ASSERT_EQ(bekit::AttrIndex::Open(*table->ByDevice(Device(0)), false, &fIndex), B_OK);
	}

	std::shared_ptr<bekit::AttrIndex> fIndex;
};

TEST_F(IndexRules, ATableUsedAfterItsLockIsReleasedAborts)
{
	EXPECT_DEATH(
		{
			std::optional<bekit::KeptTable> kept;
			{
				bekit::IndexLock lock(*fIndex);
				kept.emplace(lock);
				kept->Any();  // under the lock: allowed
			}
			kept->Any();
		},
		"assertion failed: fLock.HeldByCurrentThread\\(\\)");
}

TEST_F(IndexRules, ASharedTransactionCommittedByAnotherThreadAborts)
{
	EXPECT_DEATH(
		{
			bekit::SharedTransaction transaction(fIndex);
			std::thread([&] { transaction.Commit(); }).join();
		},
		"assertion failed: fOwner == std::this_thread::get_id\\(\\)");
}

}  // namespace

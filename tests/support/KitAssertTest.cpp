// The kit's assertion macro: a broken invariant ends the process, saying where and what.
// Turned on here whatever the build, so that the release test build checks it too.
#define BEKIT_ASSERTIONS 1
#include "KitAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(KitAssert, AFailedAssertionNamesItsPlaceAndConditionThenAborts)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	int evaluated = 0;
	BEKIT_ASSERT(++evaluated == 1);
	EXPECT_EQ(evaluated, 1);
	EXPECT_DEATH(BEKIT_ASSERT(evaluated == 2),
		"bekit: .*KitAssertTest\\.cpp:[0-9]+: assertion failed: evaluated == 2");
}

}  // namespace

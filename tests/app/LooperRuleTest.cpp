// The looper's thread and lock rules, asserted where Looper.h states them. Built only where
// the kits' assertions are on (debug and sanitizer builds).
#include <Looper.h>
#include <Message.h>

#include "KitAssert.h"
#include "LooperInspector.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Broken {
	const char* rule;
	std::function<void()> body;
};

TEST(LooperRuleTest, BreakingAStatedRuleAborts)
{
	static_assert(BEKIT_ASSERTIONS, "built only where the kits' assertions are compiled in");
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const Broken cases[] = {
		{"Quit from another thread without the lock",
			[] {
				auto* looper = new BLooper("rule");
				looper->Run();
				looper->Quit();
			}},
		{"a running looper deleted instead of quit",
			[] {
				auto* looper = new BLooper("rule");
				looper->Run();
				delete looper;
			}},
		{"the next message taken without the lock",
			[] {
				auto* looper = new BLooper("rule");
				looper->PostMessage('next');
				delete bekit::LooperInspector::NextMessage(looper, 0, nullptr);
			}},
	};
	for (const Broken& broken : cases) {
		SCOPED_TRACE(broken.rule);
		EXPECT_DEATH(broken.body(), "bekit: .*Looper.cpp:[0-9]+: assertion failed");
	}
}

}  // namespace

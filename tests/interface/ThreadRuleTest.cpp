// The interface kit's thread and lock rules, asserted where they are stated: a view of a
// running window is changed only by a thread that holds the window's lock; a running
// window's hooks run on its own thread, it is quit from there or under its lock, and redrawn
// by hand only under its lock. Built only where the kit's assertions are on (debug and
// sanitizer builds).
#include "KitFixture.h"

#include <View.h>
#include <Window.h>

#include <UiTest.h>

#include "KitAssert.h"

#include <functional>

using namespace bekit::uitest;

namespace {

class ThreadRuleTest : public KitTest {};

TEST_F(ThreadRuleTest, AViewOfARunningWindowChangedWithoutItsLockAborts)
{
	static_assert(BEKIT_ASSERTIONS, "built only where the kit's assertions are compiled in");
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
		{
			BWindow* window = new BWindow(BRect(50, 50, 150, 150), "rule", B_TITLED_WINDOW, 0);
			BView* view = new BView(BRect(0, 0, 50, 50), "v", B_FOLLOW_NONE, B_WILL_DRAW);
			window->AddChild(view);
			// Before the window runs, whoever builds it may change its views.
			view->MoveTo(BPoint(5, 5));
			window->Show();
			WaitIdle(window);
			view->MoveTo(BPoint(10, 10));
		},
		"assertion failed: CallerMayTouch\\(fWindow\\)");
}

// Each breach comes from the test's own thread, which is not the window's and holds no lock.
TEST_F(ThreadRuleTest, ARunningWindowUsedAgainstItsRulesAborts)
{
	static_assert(BEKIT_ASSERTIONS, "built only where the kit's assertions are compiled in");
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		const char* breach;
		std::function<void(BWindow*)> act;
		const char* assertion;
	};
	const Case cases[] = {
		{"quit without the lock", [](BWindow* w) { w->Quit(); },
			"assertion failed: OnWindowThread\\(this\\) \\|\\| IsLocked\\(\\)"},
		{"redrawn without the lock", [](BWindow* w) { w->bekit_RedrawAll(); },
			"assertion failed: MayTouch\\(this\\)"},
		// Holding the lock is not enough: hooks run on the window's thread.
		{"a message dispatched on another thread",
			[](BWindow* w) {
				BMessage message('test');
				w->Lock();
				w->DispatchMessage(&message, w);
			},
			"assertion failed: OnWindowThread\\(this\\)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.breach);
		EXPECT_DEATH(
			{
				BWindow* window = new BWindow(BRect(50, 50, 150, 150), "rule", B_TITLED_WINDOW, 0);
				window->Show();
				WaitIdle(window);
				c.act(window);
			},
			c.assertion);
	}
}

// What the rules allow: the builder before the window runs, a thread holding the lock.
TEST_F(ThreadRuleTest, TheWindowsRulesAllowTheBuilderAndTheLockHolder)
{
	BWindow* window = new BWindow(BRect(50, 50, 150, 150), "rule", B_TITLED_WINDOW, 0);
	window->bekit_RedrawAll();
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	ASSERT_TRUE(window->Lock());
	window->bekit_RedrawAll();
	window->Quit();
}

}  // namespace

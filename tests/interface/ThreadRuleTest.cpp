// The interface kit's lock rule, asserted where it is stated: a view of a running window is
// changed only by a thread that holds the window's lock. Built only where the kit's
// assertions are on (debug and sanitizer builds).
#include "KitFixture.h"

#include <View.h>
#include <Window.h>

#include <UiTest.h>

#include "KitAssert.h"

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

}  // namespace

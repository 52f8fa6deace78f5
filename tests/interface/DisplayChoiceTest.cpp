// Which backend a process gets: the one SDL_VIDEODRIVER names, else the desktop when there is
// one; a desktop that cannot start gives way to the headless backend, saying why. Each case
// runs in a process of its own, since the display starts once per process.
#include "KitFixture.h"

#include <Window.h>

#include <UiTest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

using namespace bekit::uitest;

namespace {

class DisplayChoiceTest : public KitTest {};

TEST_F(DisplayChoiceTest, EveryEnvironmentGetsADisplayThatShowsAndActivatesAWindow)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Case {
		const char* what;
		const char* driver;  // SDL_VIDEODRIVER; nullptr: unset
		// What standard error says, as a regular expression.
		const char* says;
	};
	const Case cases[] = {
		{"SDL's dummy driver named", "dummy", "^headless ok\n$"},
		{"SDL's offscreen driver named", "offscreen", "^headless ok\n$"},
		{"no desktop and nothing named", nullptr, "^headless ok\n$"},
		{"a desktop driver named without a desktop", "x11",
			"^bekit: no display \\(.+\\); using the headless one\nheadless ok\n$"},
		{"a driver SDL does not have", "no-such-driver",
			"^bekit: no display \\(.+\\); using the headless one\nheadless ok\n$"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EXIT(
			{
				unsetenv("DISPLAY");
				unsetenv("WAYLAND_DISPLAY");
				if (c.driver != nullptr)
					setenv("SDL_VIDEODRIVER", c.driver, 1);
				else
					unsetenv("SDL_VIDEODRIVER");
				BWindow* window =
					new BWindow(BRect(50, 50, 150, 150), "choice", B_TITLED_WINDOW, 0);
				window->Show();
				bool active = WaitIdle(window) && window->Lock() && window->IsActive();
				// The headless backend is one of its own: SDL was never started.
				bool headless = SDL_WasInit(SDL_INIT_VIDEO) == 0;
				std::fprintf(stderr, "%s %s\n", headless ? "headless" : "SDL",
					active ? "ok" : "failed");
				std::exit(active ? 0 : 1);
			},
			::testing::ExitedWithCode(0), c.says);
	}
}

}  // namespace

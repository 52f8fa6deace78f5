// A question posted to a window in a kMsgIdleProbe message (its "probe" pointer): the window
// answers it when it gets to it, with how many messages are still queued behind it and
// whether it has work deferred until a modal loop ends. Whoever posts the probe implements
// it (test support waiting for a window to settle); the kit only answers, and only in builds
// with BEKIT_TEST_HOOKS.
#pragma once

#include <SupportDefs.h>

#ifdef BEKIT_TEST_HOOKS
namespace bekit::testhook {

class WindowProbe {
public:
	// On the window's thread, with the window locked.
	virtual void Answer(int32 queued, bool settled) = 0;

	virtual ~WindowProbe() = default;
};

}  // namespace bekit::testhook
#endif

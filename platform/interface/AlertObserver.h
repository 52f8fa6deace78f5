// Who is told as alerts open and close (test support that answers them). The kit holds at
// most one observer and has none of its own; like every test hook it is compiled in only
// with BEKIT_TEST_HOOKS.
//
// Threads: AlertOpened and AlertClosed are called on the alert's thread, under the alert's
// answer lock, so an observer must not call back into the alert. Install() before the first
// alert opens; an installed observer lives for the rest of the process.
#pragma once

#include <SupportDefs.h>

#include <string>

#ifdef BEKIT_TEST_HOOKS
namespace bekit::testhook {

class AlertObserver {
public:
	// The alert of looper `looperId` is shown with `text` and waits for an answer.
	virtual void AlertOpened(int32 looperId, const std::string& text) = 0;
	// The alert of looper `looperId` took its answer.
	virtual void AlertClosed(int32 looperId) = 0;

	static void Install(AlertObserver* observer);
	// nullptr when none is installed.
	static AlertObserver* Installed();

	virtual ~AlertObserver() = default;
};

}  // namespace bekit::testhook
#endif

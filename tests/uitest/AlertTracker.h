// Which alerts are open, for test support that answers them. Watches the kit's alerts from
// the start of the process of any test that links it.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace bekit::uitest {

class AlertTracker {
public:
	// Waits up to `timeout` microseconds for an open alert; answers its looper id or -1.
	static int32 WaitForOpen(bigtime_t timeout);
	// The text of the open alert of looper `looperId`, empty once it is answered.
	static std::string TextOf(int32 looperId);
};

}  // namespace bekit::uitest

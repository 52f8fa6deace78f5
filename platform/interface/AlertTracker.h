// Which alerts are open, for test support that answers them.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace bekit {

class AlertTracker {
public:
	static void Opened(int32 looperId, const std::string& text);
	static void Closed(int32 looperId);
	// Waits up to `timeout` microseconds for an open alert; answers its looper id or -1.
	static int32 WaitForOpen(bigtime_t timeout);
	static std::string TextOf(int32 looperId);
	// Texts of every alert opened so far, in order.
	static std::vector<std::string> History();
};

}  // namespace bekit

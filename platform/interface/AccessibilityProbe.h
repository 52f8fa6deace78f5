// AccessibilityProbe: whether assistive technology wants to hear from programs, asked once
// before anything of the accessibility bridge is loaded. NO_AT_BRIDGE=1 says no outright.
// Otherwise the answer is the desktop's own switch, the IsEnabled property of
// org.a11y.Status on the session bus's org.a11y.Bus (set while a screen reader or another
// assistive program runs); no session bus, no such service, or no answer within a second is a
// no. The question starts no service and leaves no connection or thread behind.
//
// Threads: any; it blocks for the length of one round trip to the session bus.
#pragma once

namespace bekit {

struct AccessibilityProbe {
	static bool Enabled();
};

}  // namespace bekit

// Host windows destroyed from outside. Xlib's default error handler ends the process, and
// SDL says nothing when a window's X window goes: every later request on it fails. Those X
// windows are noted here, from Xlib's error handler and from the X events SDL hands over, and
// the display thread closes their hosts instead of using them.
#pragma once

#include <set>

namespace bekit {

// Xlib's error handler and SDL's event filter for the window-manager events it would drop;
// installed once, on the display thread, before the first host.
void WatchX11();

// The X windows found dead since the last call.
std::set<unsigned long> TakeDeadXWindows();

}  // namespace bekit

// Where beep() rings the display's bell: the display server installs it once a display
// exists, and nothing else may.
#pragma once

namespace bekit {

template <typename T> class Badge;
class DisplayServer;

void SetBeepHandler(void (*handler)(), Badge<DisplayServer>);

}  // namespace bekit

// Whether a program's windows have somewhere to appear, asked before it starts: a desktop
// (WAYLAND_DISPLAY set, or an X display at DISPLAY that answers), or the headless display
// named by SDL_VIDEODRIVER=dummy or =offscreen. Without either the kit would run the windows on the headless display
// unseen; a program with a window says so and stops instead.
#pragma once

#include <string>

namespace bekit {

// True when a display is there or asked for; else false, with the one-line reason in `why`.
bool DisplayAvailable(std::string* why = nullptr);

}  // namespace bekit

// Startup notification on X. A program started now is told the X time of the user's last
// click or key, so that its window counts as the answer to that input; this process's own
// first window carries the id it was started with, so the window manager lets it take the
// focus and stand in front (_NET_WM_USER_TIME is what it compares).
#pragma once

#include <SDL.h>

#include <string>

namespace bekit {

// The X time of a click or key of the user's (any thread).
void NoteUserTime(unsigned long time);

// The DESKTOP_STARTUP_ID for a program started now, "" before the user's first input.
std::string NewStartupId();

// Puts this process's own startup id on its first window; later calls do nothing. Display
// thread only.
void TakeStartupId(SDL_Window* window);

}  // namespace bekit

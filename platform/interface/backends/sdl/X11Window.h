// A host's X window and the placement quirks of reparenting window managers: a kit window's
// position is its content area's, which X only keeps with static gravity and a move of the
// X window itself. Display thread only.
#pragma once

#include <SupportDefs.h>

#include <SDL.h>
#include <X11/Xlib.h>

namespace bekit {

// A host's X window and its connection; false when the host is not on X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow);
// The host's X window id, 0 when it is not on X.
unsigned long XWindowIdOf(SDL_Window* window);

// Says static gravity in the size hints unless they say so already. SDL rewrites the hints as
// it changes limits, so this is said again after each such change.
void KeepStaticGravity(SDL_Window* window);

// Places the content area at x, y.
void MoveXWindow(SDL_Window* window, int32 x, int32 y);

// Marks a window not yet mapped as a dialog of `owner` (WM_TRANSIENT_FOR and the dialog
// window type), so that window managers keep it above its owner and off the taskbar.
void MakeDialogOf(SDL_Window* dialog, SDL_Window* owner);

}  // namespace bekit

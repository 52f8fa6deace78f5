#include "X11Window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace bekit {

bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow)
{
	if (window == nullptr)
		return false;
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return false;
	*display = info.info.x11.display;
	*xwindow = info.info.x11.window;
	return true;
}

unsigned long XWindowIdOf(SDL_Window* window)
{
	Display* display = nullptr;
	Window xwindow = 0;
	return XWindowOf(window, &display, &xwindow) ? xwindow : 0;
}

// Under a reparenting window manager the default gravity puts the frame's corner on the
// position and the content a title bar lower, so a saved frame crept on every start.
void KeepStaticGravity(SDL_Window* window)
{
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow))
		return;
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	long supplied = 0;
	if (!XGetWMNormalHints(display, xwindow, hints, &supplied))
		hints->flags = 0;
	if ((hints->flags & PWinGravity) == 0 || hints->win_gravity != StaticGravity) {
		hints->flags |= PWinGravity | PPosition | USPosition;
		hints->win_gravity = StaticGravity;
		XSetWMNormalHints(display, xwindow, hints);
		XFlush(display);
	}
	XFree(hints);
}

// SDL's own move subtracts the frame's extents, which with static gravity would put the
// content that far off.
void MoveXWindow(SDL_Window* window, int32 x, int32 y)
{
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow)) {
		SDL_SetWindowPosition(window, x, y);
		return;
	}
	XMoveWindow(display, xwindow, x, y);
	XFlush(display);
}

void MakeDialogOf(SDL_Window* dialog, SDL_Window* owner)
{
	Display* display = nullptr;
	Window xdialog = 0;
	if (!XWindowOf(dialog, &display, &xdialog))
		return;
	Display* ownerDisplay = nullptr;
	Window xowner = 0;
	if (owner != nullptr && XWindowOf(owner, &ownerDisplay, &xowner) && ownerDisplay == display)
		XSetTransientForHint(display, xdialog, xowner);
	Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
	Atom kind = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
	XChangeProperty(display, xdialog, type, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&kind), 1);
	XFlush(display);
}

}  // namespace bekit

/*
 * Rings over a private X connection, under a lock so that concurrent callers take turns.
 */
#include "X11Bell.h"

#include <X11/Xlib.h>

namespace bekit {

X11Bell::X11Bell(bool open)
{
	if (open)
		fDisplay = XOpenDisplay(nullptr);
}

void X11Bell::Ring()
{
	std::lock_guard<std::mutex> guard(fLock);
	if (fDisplay == nullptr)
		return;
	XBell(fDisplay, 0);
	XFlush(fDisplay);
}

}  // namespace bekit

/*
 * Rings the X bell through a private connection that one mutex guards.
 */
#include "X11Bell.h"

#include <Beep.h>

#include <X11/Xlib.h>

#include <mutex>

namespace bekit {

namespace {

std::mutex sBellLock;
Display* sBellDisplay = nullptr;

void RingXBell()
{
	std::lock_guard<std::mutex> guard(sBellLock);
	if (sBellDisplay == nullptr)
		return;
	XBell(sBellDisplay, 0);
	// Xlib buffers requests, so without the flush the bell could stay unsent.
	XFlush(sBellDisplay);
}

}  // namespace

void InstallX11Bell()
{
	std::lock_guard<std::mutex> guard(sBellLock);
	sBellDisplay = XOpenDisplay(nullptr);
	if (sBellDisplay != nullptr)
		SetBeepHandler(RingXBell);
}

}  // namespace bekit

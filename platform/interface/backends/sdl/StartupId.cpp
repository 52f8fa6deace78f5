/*
 * Carries startup ids both ways: the X event filter stores the latest input time in an atomic,
 * from which NewStartupId() builds ids for other programs, while TakeStartupId() moves the
 * inherited id from the environment to a window's X properties.
 */
#include "StartupId.h"

#include "X11Window.h"

#include <SupportDefs.h>

#include <X11/Xatom.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace bekit {

namespace {

std::atomic<unsigned long> sLastUserTime{0};
std::atomic<uint32> sStartupCount{0};

}  // namespace

void NoteUserTime(unsigned long time)
{
	sLastUserTime.store(time);
}

std::string NewStartupId()
{
	unsigned long time = sLastUserTime.load();
	if (time == 0)
		return "";
	// The count keeps ids apart when one input starts several programs.
	return "bekit-" + std::to_string(getpid()) + "-" + std::to_string(++sStartupCount) + "_TIME"
		+ std::to_string(time);
}

// Used once; programs this one starts get their own.
void TakeStartupId(SDL_Window* window)
{
	static bool taken = false;
	if (taken)
		return;
	taken = true;
	const char* value = std::getenv("DESKTOP_STARTUP_ID");
	if (value == nullptr || *value == '\0')
		return;
	std::string id = value;
	// Removed before the X check, so it goes even when the window is not on X.
	unsetenv("DESKTOP_STARTUP_ID");
	Display* display = nullptr;
	Window xwindow = 0;
	if (!XWindowOf(window, &display, &xwindow))
		return;
	XChangeProperty(display, xwindow, XInternAtom(display, "_NET_STARTUP_ID", False),
		XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(id.c_str()), int(id.size()));
	size_t mark = id.rfind("_TIME");
	if (mark != std::string::npos) {
		// Skips the five characters of "_TIME": "bekit-12-1_TIME345" gives 345.
		long time = std::strtol(id.c_str() + mark + 5, nullptr, 10);
		if (time > 0) {
			// Xlib reads format 32 data as longs, hence the type of `time`.
			XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_USER_TIME", False),
				XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&time), 1);
		}
	}
	XFlush(display);
}

}  // namespace bekit

/*
 * Tells whether a display can be used, trying a headless SDL_VIDEODRIVER, then WAYLAND_DISPLAY,
 * then DISPLAY. The first that succeeds decides; otherwise the reason goes to `why`, if given.
 */
#include "DisplayAvailable.h"

#include <cstdlib>

#include <X11/Xlib.h>

#include "backends/headless/HeadlessDisplay.h"

namespace bekit {

namespace {

// A variable set to an empty string counts as unset.
const char* Set(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

bool DisplayAvailable(std::string* why)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if (driver != nullptr && HeadlessDisplay::Runs(driver))
		return true;
	// The variable alone is enough here; only an X display is tried with a real connection.
	if (Set("WAYLAND_DISPLAY") != nullptr)
		return true;
	std::string reason;
	if (const char* display = Set("DISPLAY")) {
		// A display that does not answer (a forwarding gone stale, say) is none either.
		Display* connection = XOpenDisplay(display);
		if (connection != nullptr) {
			XCloseDisplay(connection);
			return true;
		}
		reason = std::string("cannot open display ") + display;
	} else {
		reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
	}
	if (why != nullptr)
		*why = reason + " (run it on a desktop, or with SDL_VIDEODRIVER=dummy to run it unseen)";
	return false;
}

}  // namespace bekit

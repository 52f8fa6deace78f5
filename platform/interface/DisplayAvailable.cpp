#include "DisplayAvailable.h"

#include <cstdlib>

#include "backends/headless/HeadlessDisplay.h"

namespace bekit {

namespace {

bool Set(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable(std::string* why)
{
	if (Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
		return true;
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if (driver != nullptr && HeadlessDisplay::Runs(driver))
		return true;
	if (why != nullptr) {
		*why = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it on a desktop, "
			   "or with SDL_VIDEODRIVER=dummy to run it unseen)";
	}
	return false;
}

}  // namespace bekit

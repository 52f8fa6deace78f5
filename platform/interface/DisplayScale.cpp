/*
 * Decides how many device pixels a logical pixel takes and keeps the answer in one process-wide
 * atomic, where 0 means undecided. Factor() reads the environment and the desktop on its first
 * call and passes the values to Decide(), which itself reads neither. Set() shares the once flag
 * with Factor(), so whichever runs first ends the automatic decision.
 */
#include "DisplayScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace bekit {

namespace {

std::atomic<float> sFactor{0};
std::once_flag sDecided;

bool ParseNumber(const char* text, double* value)
{
	if (text == nullptr || *text == '\0')
		return false;
	char* end = nullptr;
	double v = std::strtod(text, &end);
	while (end != nullptr && (*end == ' ' || *end == '\t'))
		end++;
	// Rejects text with no number, text with more than blanks after the number ("2x"), and the
	// "inf" and "nan" that strtod accepts.
	if (end == text || end == nullptr || *end != '\0' || !std::isfinite(v))
		return false;
	*value = v;
	return true;
}

// The desktop's Xft.dpi, 0 when there is no X display or it sets none.
double XftDpi()
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if (std::getenv("DISPLAY") == nullptr
		|| (driver != nullptr && *driver != '\0' && std::strcmp(driver, "x11") != 0))
		return 0;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 0;
	double dpi = 0;
	if (const char* resources = XResourceManagerString(display)) {
		XrmInitialize();
		XrmDatabase db = XrmGetStringDatabase(resources);
		char* type = nullptr;
		XrmValue value;
		if (db != nullptr && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value)
			&& value.addr != nullptr) {
			std::string text(value.addr, value.size);
			while (!text.empty() && text.back() == '\0')
				text.pop_back();
			if (!ParseNumber(text.c_str(), &dpi))
				dpi = 0;
		}
		if (db != nullptr)
			XrmDestroyDatabase(db);
	}
	XCloseDisplay(display);
	return dpi;
}

float Clamped(double v)
{
	return float(std::min(4.0, std::max(1.0, v)));
}

}  // namespace

float DisplayScale::Decide(const char* bekitScale, const char* gdkScale, double xftDpi)
{
	double v = 0;
	if (bekitScale != nullptr && *bekitScale != '\0') {
		if (ParseNumber(bekitScale, &v))
			return Clamped(v);
		std::fprintf(stderr, "bekit: BEKIT_SCALE=%s is no number; ignored\n", bekitScale);
	}
	if (gdkScale != nullptr && *gdkScale != '\0') {
		if (ParseNumber(gdkScale, &v))
			return Clamped(std::round(v));
		std::fprintf(stderr, "bekit: GDK_SCALE=%s is no number; ignored\n", gdkScale);
	}
	// Rounds to quarters: 110 dpi is about 4.58 quarters of 96, so 5 quarters, a scale of 1.25.
	if (xftDpi > 0)
		return Clamped(std::round(xftDpi / 96.0 * 4.0) / 4.0);
	return 1;
}

float DisplayScale::Factor()
{
	std::call_once(sDecided, [] {
		if (sFactor.load() != 0)
			return;
		const char* bekit = std::getenv("BEKIT_SCALE");
		const char* gdk = std::getenv("GDK_SCALE");
		// When either variable is set, no X connection is opened and Decide() gets 0 for the dpi.
		bool named = (bekit != nullptr && *bekit != '\0') || (gdk != nullptr && *gdk != '\0');
		float factor = Decide(bekit, gdk, named ? 0 : XftDpi());
		float expected = 0;
		sFactor.compare_exchange_strong(expected, factor);
	});
	return sFactor.load();
}

void DisplayScale::Set(float factor)
{
	// Uses up the flag with an empty call, so a later Factor() returns this value instead of
	// deciding again.
	std::call_once(sDecided, [] {});
	sFactor.store(Clamped(factor));
}

}  // namespace bekit

// How many device pixels one logical pixel is. Every size the kit and its programs give
// (frames, fonts, borders, scroll bars, icons) is logical; the window side turns it into
// device pixels with the scale its window was made at, and input back into logical units.
//
// The rule, decided once per process when the first window is made:
//   1. BEKIT_SCALE, a number from 1 to 4 (1.5 and 1.25 are fine);
//   2. else GDK_SCALE, a whole number from 1 to 4, as the desktop's toolkits read it;
//   3. else the X resource Xft.dpi divided by 96, rounded to a quarter (192 dpi: 2);
//   4. else 1.
// A value outside 1 to 4 is clamped to it; one that is no number is ignored with a warning.
#pragma once

#include <SupportDefs.h>

#include <Rect.h>

#include <algorithm>
#include <cmath>

namespace bekit {

class DisplayScale {
public:
	static float Factor();
	// For tests: the scale of windows made from now on.
	static void Set(float factor);
	// The rule itself, from the values it reads (nullptr or 0 when unset).
	static float Decide(const char* bekitScale, const char* gdkScale, double xftDpi);

	// A logical coordinate in device pixels.
	static int32 ToDevice(float logical, float factor)
	{
		return int32(std::lround(logical * factor));
	}
	// The device pixels a logical frame extent spans (BRect's right and bottom are inclusive).
	static int32 DeviceExtent(float extent, float factor)
	{
		return std::max<int32>(1, int32(std::lround((std::lround(extent) + 1) * factor)));
	}
	// A device extent in pixels as a logical frame extent.
	static float LogicalExtent(int32 pixels, float factor)
	{
		return factor == 1 ? float(pixels - 1) : std::round(float(pixels) / factor) - 1;
	}
	static BRect ToLogical(BRect device, float factor)
	{
		return BRect(device.left / factor, device.top / factor, (device.right + 1) / factor - 1,
			(device.bottom + 1) / factor - 1);
	}
};

}  // namespace bekit

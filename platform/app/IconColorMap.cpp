/*
 * Converts between icon bytes and colours by arithmetic, with no stored table; ColorAt is the one
 * definition that both other methods go through.
 */
#include "IconColorMap.h"

namespace bekit {

IconColor IconColorMap::ColorAt(uint8 index)
{
	if (index == kIconTransparent)
		return {0, 0, 0, 0};
	if (index < 216) {
		// Index 100 gives steps 2, 4, 4, hence 102, 204, 204.
		return {uint8(51 * (index / 36)), uint8(51 * (index / 6 % 6)), uint8(51 * (index % 6)),
			255};
	}
	// Adding 19, half of 38, rounds to nearest: index 217 gives 274 / 38 = 7.
	uint8 grey = uint8(((index - 216) * 255 + 19) / 38);
	return {grey, grey, grey, 255};
}

uint8 IconColorMap::IndexFor(uint8 red, uint8 green, uint8 blue)
{
	uint8 best = 0;
	long bestDistance = -1;
	for (int index = 0; index < kIconTransparent; index++) {
		IconColor c = ColorAt(uint8(index));
		long dr = long(c.red) - red, dg = long(c.green) - green, db = long(c.blue) - blue;
		long distance = dr * dr + dg * dg + db * db;
		// On a tie the lower index wins, so black yields 0, not 216.
		if (bestDistance < 0 || distance < bestDistance) {
			bestDistance = distance;
			best = uint8(index);
		}
	}
	return best;
}

void IconColorMap::ToRGBA(const uint8* pixels, size_t count, uint8* rgba)
{
	for (size_t i = 0; i < count; i++) {
		IconColor c = ColorAt(pixels[i]);
		rgba[4 * i] = c.red;
		rgba[4 * i + 1] = c.green;
		rgba[4 * i + 2] = c.blue;
		rgba[4 * i + 3] = c.alpha;
	}
}

}  // namespace bekit

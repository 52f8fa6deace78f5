// bekit's 8-bit colour map: what one byte of an icon resource ('ICON', 'MICN') stands for.
//
//   index 0 ... 215    a 6 x 6 x 6 colour cube: index = 36 * r + 6 * g + b with r, g, b in
//                      0 ... 5, each component 51 * step (0, 51, 102, 153, 204, 255)
//   index 216 ... 254  a grey ramp of 39 steps from black to white:
//                      grey = round((index - 216) * 255 / 38)
//   index 255          transparent (kIconTransparent): the pixel is not drawn
//
// The map is fixed: icons are portable between programs and need no palette of their own.
#pragma once

#include <SupportDefs.h>

namespace bekit {

constexpr uint8 kIconTransparent = 255;

struct IconColor {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;
};

class IconColorMap {
public:
	static IconColor ColorAt(uint8 index);
	// The nearest opaque entry of the map for a colour.
	static uint8 IndexFor(uint8 red, uint8 green, uint8 blue);
	// `count` pixels into 4 bytes each (red, green, blue, alpha), transparent as alpha 0.
	static void ToRGBA(const uint8* pixels, size_t count, uint8* rgba);
};

}  // namespace bekit

// Colours and drawing constants shared by the interface kit and programs.
#pragma once

#include <SupportDefs.h>

// Plain value types and constants for colours and fill patterns. rgb_color has no constructor, so
// brace initialisers fill red, green, blue, alpha in declaration order; reordering the fields
// would silently change every such colour.
struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	// Alpha counts too: make_color(0x77, 0x74, 0x77) gets alpha 255 and so differs from
	// B_TRANSPARENT_COLOR, whose alpha is 0.
	bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

inline rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255)
{
	return rgb_color{r, g, b, a};
}

// The colour whose pixels are not drawn.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
#define B_TRANSPARENT_32_BIT B_TRANSPARENT_COLOR

enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
};

enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

struct pattern {
	uint8 data[8];
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
// 0xaa is 10101010 and 0x55 is 01010101, so set bits alternate within a byte and swap places in
// the next.
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

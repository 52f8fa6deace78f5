// A window's pixel buffer and the primitive drawing operations on it. Views draw through
// BView, which sets the origin (the view's scroll offset and position in the window) and the
// clipping rectangle before each call; everything else is plain pixel work on one thread.
#pragma once

#include <SupportDefs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <GraphicsDefs.h>
#include <Rect.h>

namespace bekit {

// Inclusive integer rectangle in canvas pixels.
struct PixelRect {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	bool IsEmpty() const { return right < left || bottom < top; }
	PixelRect Intersect(const PixelRect& o) const;
	PixelRect Union(const PixelRect& o) const;
};

// Pixels spanned by a frame extent (BRect's right and bottom are inclusive): at least one.
inline int32 PixelExtent(float extent)
{
	return std::max<int32>(1, int32(std::lround(extent)) + 1);
}

class Canvas {
public:
	void Resize(int32 width, int32 height);
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	// 0xAARRGGBB, row by row.
	const uint32* Pixels() const { return fPixels.data(); }

	// Offset added to every coordinate passed in, and the clipping rectangle (canvas pixels).
	void SetOrigin(float x, float y) { fOriginX = x; fOriginY = y; }
	void SetClip(const PixelRect& clip);
	const PixelRect& Clip() const { return fClip; }

	// A float rect as the pixels it covers (edges included) in canvas coordinates.
	PixelRect ToPixels(BRect r) const;

	void FillRect(BRect r, rgb_color c);
	void StrokeRect(BRect r, rgb_color c);
	void StrokeLine(BPoint a, BPoint b, rgb_color c);
	void FillTriangle(BPoint a, BPoint b, BPoint c, rgb_color color);
	void FillEllipse(BRect r, rgb_color c);
	void StrokeEllipse(BRect r, rgb_color c);
	// Blends an 8-bit coverage mask whose top-left pixel lands at (x, y) (view coordinates).
	void BlendMask(float x, float y, const uint8* mask, int32 width, int32 height, rgb_color c);

private:
	void Plot(int32 x, int32 y, uint32 argb);
	void Span(int32 y, int32 x0, int32 x1, uint32 argb);
	static uint32 Pack(rgb_color c);

	int32 fWidth = 0;
	int32 fHeight = 0;
	std::vector<uint32> fPixels;
	float fOriginX = 0;
	float fOriginY = 0;
	PixelRect fClip;
};

}  // namespace bekit

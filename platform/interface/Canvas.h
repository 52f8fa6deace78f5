// A window's pixel buffer and the primitive drawing operations on it. Views draw through
// BView, which sets the origin (the view's scroll offset and position in the window) and the
// clipping rectangle before each call; everything else is plain pixel work on one thread.
//
// Coordinates passed in are logical; the buffer is in device pixels, `Scale()` of them to a
// logical one. A logical pixel becomes the block of device pixels it covers, so a layout at
// scale 2 is the layout at scale 1 doubled; triangles and ellipses are filled at the device
// resolution, and text is drawn at the device size by its renderer.
#pragma once

#include <SupportDefs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <GraphicsDefs.h>
#include <Rect.h>

#include <memory>

namespace bekit {

struct TextImage;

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
	// Device pixels per logical one; set before drawing.
	void SetScale(float scale) { fScale = scale > 0 ? scale : 1; }
	float Scale() const { return fScale; }
	void Resize(int32 width, int32 height);
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	// 0xAARRGGBB, row by row.
	const uint32* Pixels() const { return fPixels.data(); }

	// Offset added to every coordinate passed in, and the clipping rectangle (canvas pixels).
	void SetOrigin(float x, float y)
	{
		fOriginX = x;
		fOriginY = y;
	}
	void SetClip(const PixelRect& clip);
	const PixelRect& Clip() const { return fClip; }

	// A float rect as the device pixels it covers (edges included) in canvas coordinates.
	PixelRect ToPixels(BRect r) const;
	// The logical rect (without the origin) whose pixels cover `p`.
	BRect ToLogical(const PixelRect& p) const;
	// Fills the device pixels outside the logical area (0, 0)-(width, height).
	void FillOutside(float width, float height, rgb_color c);

	void FillRect(BRect r, rgb_color c);
	void StrokeRect(BRect r, rgb_color c);
	void StrokeLine(BPoint a, BPoint b, rgb_color c);
	void FillTriangle(BPoint a, BPoint b, BPoint c, rgb_color color);
	void FillEllipse(BRect r, rgb_color c);
	void StrokeEllipse(BRect r, rgb_color c);
	// Composites a rendered line with its pen at (x, y), the baseline's left end.
	void DrawText(float x, float y, const TextImage& text);

private:
	// The device pixels of one logical pixel (canvas coordinates, origin applied).
	void Plot(int32 x, int32 y, uint32 argb);
	int32 DeviceEdge(int32 logical) const;
	BPoint ToDevice(BPoint p) const;
	void Span(int32 y, int32 x0, int32 x1, uint32 argb);
	static uint32 Pack(rgb_color c);

	int32 fWidth = 0;
	int32 fHeight = 0;
	std::vector<uint32> fPixels;
	float fScale = 1;
	float fOriginX = 0;
	float fOriginY = 0;
	PixelRect fClip;
};

}  // namespace bekit

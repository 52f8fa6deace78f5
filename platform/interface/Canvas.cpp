/*
 * Turns logical drawing calls into writes to a buffer of 32-bit pixels. Most shapes add the
 * origin, round to whole logical pixels, scale the edges with DeviceEdge and end in Span, which
 * clips each row. Triangles are scaled without that first rounding, and text blends and clips for
 * itself. Resize has to come before drawing, because the primitives do nothing while the buffer is
 * empty.
 */
#include "Canvas.h"

#include "TextRenderer.h"

#include <algorithm>
#include <cmath>

namespace bekit {

PixelRect PixelRect::Intersect(const PixelRect& o) const
{
	// Rectangles that do not meet give right < left or bottom < top, which IsEmpty reports and the
	// row loops and Span skip.
	return PixelRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
		std::min(bottom, o.bottom)};
}

PixelRect PixelRect::Union(const PixelRect& o) const
{
	// Empty operands are left out, or their corners would stretch the result: the default (0, 0,
	// -1, -1) joined with (5, 5, 9, 9) would start at 0.
	if (IsEmpty())
		return o;
	if (o.IsEmpty())
		return *this;
	return PixelRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
		std::max(bottom, o.bottom)};
}

static int32 Round(float v)
{
	// Halves go up for negative values too (-0.5 gives 0, -1.5 gives -1), so shifting a shape by
	// whole pixels does not change its rounding.
	return int32(std::floor(v + 0.5f));
}

void Canvas::Resize(int32 width, int32 height)
{
	width = std::max<int32>(width, 1);
	height = std::max<int32>(height, 1);
	// An unchanged size keeps the pixels and the clip. A new size discards both: the buffer
	// becomes opaque light grey and the clip the whole canvas.
	if (width == fWidth && height == fHeight)
		return;
	fWidth = width;
	fHeight = height;
	fPixels.assign(size_t(width) * size_t(height), 0xffd8d8d8u);
	fClip = PixelRect{0, 0, width - 1, height - 1};
}

void Canvas::SetClip(const PixelRect& clip)
{
	// Keeping the clip inside the buffer is what lets Span, Plot and DrawText index pixels without
	// any other bounds check.
	fClip = clip.Intersect(PixelRect{0, 0, fWidth - 1, fHeight - 1});
}

int32 Canvas::DeviceEdge(int32 logical) const
{
	// Edges are rounded, not sizes, so neighbouring logical pixels neither overlap nor leave gaps.
	// At scale 1.5 pixels 0, 1 and 2 start at 0, 2 and 3, so the first is two device pixels wide
	// and the second one.
	return fScale == 1 ? logical : Round(float(logical) * fScale);
}

BPoint Canvas::ToDevice(BPoint p) const
{
	// Pixel centres map to pixel centres.
	return BPoint((p.x + fOriginX + 0.5f) * fScale - 0.5f, (p.y + fOriginY + 0.5f) * fScale - 0.5f);
}

PixelRect Canvas::ToPixels(BRect r) const
{
	// The right and bottom ends are the start of the next logical pixel less one: at scale 2,
	// logical 0 to 9 becomes device 0 to 19.
	return PixelRect{DeviceEdge(Round(r.left + fOriginX)), DeviceEdge(Round(r.top + fOriginY)),
		DeviceEdge(Round(r.right + fOriginX) + 1) - 1,
		DeviceEdge(Round(r.bottom + fOriginY) + 1) - 1};
}

BRect Canvas::ToLogical(const PixelRect& p) const
{
	// Rounds outwards, so that a partly touched logical pixel is included: at scale 2, device 3 to
	// 4 gives logical 1 to 2.
	return BRect(std::floor(float(p.left) / fScale), std::floor(float(p.top) / fScale),
		std::ceil(float(p.right + 1) / fScale) - 1, std::ceil(float(p.bottom + 1) / fScale) - 1);
}

void Canvas::FillOutside(float width, float height, rgb_color c)
{
	// The origin is subtracted here because ToPixels adds it again. Width and height are inclusive
	// extents: 99 stands for 100 pixels.
	PixelRect inside = ToPixels(BRect(-fOriginX, -fOriginY, width - fOriginX, height - fOriginY));
	uint32 argb = Pack(c);
	for (int32 y = fClip.top; y <= fClip.bottom; y++) {
		if (y < inside.top || y > inside.bottom) {
			Span(y, fClip.left, fClip.right, argb);
			continue;
		}
		Span(y, fClip.left, inside.left - 1, argb);
		Span(y, inside.right + 1, fClip.right, argb);
	}
}

uint32 Canvas::Pack(rgb_color c)
{
	// The colour's own alpha is ignored; each pixel written this way is opaque.
	return 0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

void Canvas::Plot(int32 x, int32 y, uint32 argb)
{
	if (fScale == 1) {
		if (x < fClip.left || x > fClip.right || y < fClip.top || y > fClip.bottom)
			return;
		fPixels[size_t(y) * size_t(fWidth) + size_t(x)] = argb;
		return;
	}
	int32 right = DeviceEdge(x + 1) - 1;
	for (int32 row = DeviceEdge(y); row < DeviceEdge(y + 1); row++)
		Span(row, DeviceEdge(x), right, argb);
}

void Canvas::Span(int32 y, int32 x0, int32 x1, uint32 argb)
{
	if (y < fClip.top || y > fClip.bottom)
		return;
	x0 = std::max(x0, fClip.left);
	x1 = std::min(x1, fClip.right);
	if (x1 < x0)
		return;
	uint32* row = fPixels.data() + size_t(y) * size_t(fWidth);
	std::fill(row + x0, row + x1 + 1, argb);
}

void Canvas::FillRect(BRect r, rgb_color c)
{
	if (fPixels.empty() || !r.IsValid())
		return;
	PixelRect p = ToPixels(r).Intersect(fClip);
	uint32 argb = Pack(c);
	for (int32 y = p.top; y <= p.bottom; y++)
		Span(y, p.left, p.right, argb);
}

void Canvas::StrokeRect(BRect r, rgb_color c)
{
	if (!r.IsValid())
		return;
	StrokeLine(r.LeftTop(), r.RightTop(), c);
	StrokeLine(r.LeftBottom(), r.RightBottom(), c);
	StrokeLine(r.LeftTop(), r.LeftBottom(), c);
	StrokeLine(r.RightTop(), r.RightBottom(), c);
}

void Canvas::StrokeLine(BPoint a, BPoint b, rgb_color c)
{
	if (fPixels.empty())
		return;
	int32 x0 = Round(a.x + fOriginX), y0 = Round(a.y + fOriginY);
	int32 x1 = Round(b.x + fOriginX), y1 = Round(b.y + fOriginY);
	uint32 argb = Pack(c);
	// Horizontal lines are filled as whole rows instead of being stepped pixel by pixel.
	if (y0 == y1) {
		int32 right = DeviceEdge(std::max(x0, x1) + 1) - 1;
		for (int32 row = DeviceEdge(y0); row < DeviceEdge(y0 + 1); row++)
			Span(row, DeviceEdge(std::min(x0, x1)), right, argb);
		return;
	}
	int32 dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
	int32 dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
	int32 err = dx + dy;
	// Bounded by the line's length, so a huge coordinate cannot loop for long.
	for (int32 n = 0; n <= dx - dy + 1; n++) {
		Plot(x0, y0, argb);
		if (x0 == x1 && y0 == y1)
			break;
		// Both tests use the same e2, so one step may move in x and y together. From (0, 0) to (2,
		// 1), err starts at 1 and the plotted pixels are (0, 0), (1, 1) and (2, 1).
		int32 e2 = 2 * err;
		if (e2 >= dy) {
			err += dy;
			x0 += sx;
		}
		if (e2 <= dx) {
			err += dx;
			y0 += sy;
		}
	}
}

void Canvas::FillTriangle(BPoint a, BPoint b, BPoint c, rgb_color color)
{
	if (fPixels.empty())
		return;
	BPoint p[3] = {ToDevice(a), ToDevice(b), ToDevice(c)};
	// Sorted by y, so the first and last points bound the rows to visit.
	std::sort(p, p + 3, [](const BPoint& l, const BPoint& r) { return l.y < r.y; });
	uint32 argb = Pack(color);
	int32 yStart = std::max(Round(p[0].y), fClip.top);
	int32 yEnd = std::min(Round(p[2].y), fClip.bottom);
	for (int32 y = yStart; y <= yEnd; y++) {
		float fy = float(y);
		float xs[2];
		int n = 0;
		for (int e = 0; e < 3 && n < 2; e++) {
			BPoint u = p[e], v = p[(e + 1) % 3];
			if (u.y > v.y)
				std::swap(u, v);
			if (fy < u.y || fy > v.y)
				continue;
			// A level edge gives both of its ends, as the interpolation below would divide by
			// zero.
			if (v.y == u.y) {
				xs[n++] = u.x;
				if (n < 2)
					xs[n++] = v.x;
				continue;
			}
			xs[n++] = u.x + (fy - u.y) * (v.x - u.x) / (v.y - u.y);
		}
		// The row range is rounded but the edges are not: with the top at y = 2.4, row 2 is
		// visited and crosses nothing.
		if (n == 0)
			continue;
		if (n == 1)
			xs[1] = xs[0];
		Span(y, Round(std::min(xs[0], xs[1])), Round(std::max(xs[0], xs[1])), argb);
	}
}

void Canvas::FillEllipse(BRect r, rgb_color c)
{
	if (fPixels.empty() || !r.IsValid())
		return;
	PixelRect p = ToPixels(r);
	float cx = (p.left + p.right) / 2.0f, cy = (p.top + p.bottom) / 2.0f;
	// The extra half pixel carries the radius to the outer side of the edge pixels. For device
	// pixels 0 to 9 the centre is 4.5 and the radius 5, and row 0 fills 3 to 6.
	float rx = (p.right - p.left) / 2.0f + 0.5f, ry = (p.bottom - p.top) / 2.0f + 0.5f;
	uint32 argb = Pack(c);
	for (int32 y = p.top; y <= p.bottom; y++) {
		float dy = (float(y) - cy) / ry;
		float span = 1.0f - dy * dy;
		if (span < 0)
			continue;
		float half = rx * std::sqrt(span);
		Span(y, Round(cx - half + 0.25f), Round(cx + half - 0.25f), argb);
	}
}

void Canvas::StrokeEllipse(BRect r, rgb_color c)
{
	if (fPixels.empty() || !r.IsValid())
		return;
	PixelRect p = ToPixels(r);
	float cx = (p.left + p.right) / 2.0f, cy = (p.top + p.bottom) / 2.0f;
	float rx = (p.right - p.left) / 2.0f, ry = (p.bottom - p.top) / 2.0f;
	uint32 argb = Pack(c);
	// Steps must lie less than a pixel apart to leave no holes in a circle: radius 10 takes 80
	// steps for a circumference of about 63.
	int32 steps = std::max<int32>(16, int32((rx + ry) * 4));
	// The pen is a logical pixel wide.
	int32 pen = std::max<int32>(1, Round(fScale));
	// The radius shrinks by this much and each pen square starts this much up and left of its
	// point, so a thicker pen grows inwards and stays within the rectangle.
	float inset = float(pen - 1) / 2;
	rx -= inset;
	ry -= inset;
	for (int32 i = 0; i < steps; i++) {
		double t = 2.0 * M_PI * i / steps;
		int32 px = Round(cx + float(rx * std::cos(t)) - inset),
			  py = Round(cy + float(ry * std::sin(t)) - inset);
		for (int32 row = py; row < py + pen; row++)
			Span(row, px, px + pen - 1, argb);
	}
}

void Canvas::DrawText(float x, float y, const TextImage& text)
{
	if (fPixels.empty() || text.pixels.empty())
		return;
	// The horizontal position is rounded only after scaling, so text can start on any device
	// pixel, while the baseline is first rounded to a logical row.
	int32 x0 = Round((x + fOriginX) * fScale) + text.left;
	int32 y0 = DeviceEdge(Round(y + fOriginY)) - text.ascent;
	int32 rowStart = std::max(0, fClip.top - y0);
	int32 rowEnd = std::min(text.height - 1, fClip.bottom - y0);
	// Columns cut off by the clip are skipped in the source as well: with x0 = -3 and a clip from
	// 0, drawing starts at column 3.
	int32 colStart = std::max(0, fClip.left - x0);
	int32 colEnd = std::min(text.width - 1, fClip.right - x0);
	for (int32 row = rowStart; row <= rowEnd; row++) {
		uint32* dst = fPixels.data() + size_t(y0 + row) * size_t(fWidth) + size_t(x0);
		const uint32* src = text.pixels.data() + size_t(row) * size_t(text.width);
		for (int32 col = colStart; col <= colEnd; col++) {
			uint32 s = src[col];
			uint32 alpha = s >> 24;
			if (alpha == 0)
				continue;
			if (alpha == 255) {
				dst[col] = s;
				continue;
			}
			// Premultiplied: source plus what the source leaves of the destination.
			uint32 d = dst[col], inv = 255 - alpha;
			// Adding 127 rounds the division to nearest. Red 128 at alpha 128 over 255 gives 128 +
			// 127 = 255; the min below stops a sum over 255 from spilling into the next channel.
			uint32 r = ((s >> 16) & 0xff) + (((d >> 16) & 0xff) * inv + 127) / 255;
			uint32 g = ((s >> 8) & 0xff) + (((d >> 8) & 0xff) * inv + 127) / 255;
			uint32 b = (s & 0xff) + ((d & 0xff) * inv + 127) / 255;
			dst[col] = 0xff000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8)
				| std::min(b, 255u);
		}
	}
}

}  // namespace bekit

// A rectangle in float coordinates. It covers its right and bottom edges, so
// Width() = right - left is one less than the number of pixels it spans.
// Header-only, like Point.h.
#pragma once

#include <SupportDefs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <Point.h>

// Stores four edges and computes on them without ever reordering them, so setters, insets and
// intersections can leave right < left or bottom < top; IsValid tells. The in-place operations
// return the rect for chaining, and the Copy forms apply them to a copy. BPoint::ConstrainTo is
// defined after the class because it needs the complete BRect, which Point.h only declares.
class BRect {
public:
	float left;
	float top;
	float right;
	float bottom;

	// The default rect is invalid (right < left).
	constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
	{}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }
	void SetLeftTop(BPoint p)
	{
		left = p.x;
		top = p.y;
	}
	void SetRightBottom(BPoint p)
	{
		right = p.x;
		bottom = p.y;
	}
	void SetLeftBottom(BPoint p)
	{
		left = p.x;
		bottom = p.y;
	}
	void SetRightTop(BPoint p)
	{
		right = p.x;
		top = p.y;
	}

	// Edges 0 and 9 give 9 although ten pixels are covered; a width of 0 is still one column, and
	// the default rect has -1.
	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Rounds up: 10.2 becomes 11, while -0.5, from an invalid rect, becomes 0.
	int32 IntegerWidth() const { return int32(std::ceil(right - left)); }
	int32 IntegerHeight() const { return int32(std::ceil(bottom - top)); }
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	// Both sides move, so the width shrinks by twice dx: 0 to 9 inset by 2 is 2 to 7, and inset by
	// 5 is 5 to 4, which is invalid. Negative values enlarge the rect.
	BRect& InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	BRect& InsetBy(BPoint p) { return InsetBy(p.x, p.y); }
	BRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	BRect& OffsetBy(BPoint p) { return OffsetBy(p.x, p.y); }
	// Shifts by the distance from the present corner: with left at 10, a move to 3 is an offset of
	// -7.
	BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
	BRect InsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		return r.InsetBy(dx, dy);
	}
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r(*this);
		return r.OffsetBy(dx, dy);
	}
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r(*this);
		return r.OffsetTo(x, y);
	}
	BRect OffsetToCopy(BPoint p) const { return OffsetToCopy(p.x, p.y); }

	constexpr bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	constexpr bool Contains(BRect r) const
	{
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	// Sharing an edge is enough: 0 to 9 meets 9 to 20, but not 10 to 20. An invalid rect covers
	// nothing and meets nothing.
	constexpr bool Intersects(BRect r) const
	{
		return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right)
			&& std::max(top, r.top) <= std::min(bottom, r.bottom);
	}

	// Intersection (may be invalid) and the smallest rect holding both.
	constexpr BRect operator&(BRect r) const
	{
		// Disjoint rects give crossed edges: 0 to 9 with 20 to 30 yields left 20 and right 9.
		return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
			std::min(bottom, r.bottom));
	}
	constexpr BRect operator|(BRect r) const
	{
		// Validity is not checked, so a union that starts from the default rect takes in the
		// origin.
		return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
			std::max(bottom, r.bottom));
	}

	constexpr bool operator==(BRect r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(BRect r) const { return !(*this == r); }

	void PrintToStream() const
	{
		std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", double(left), double(top),
			double(right), double(bottom));
	}
};

inline void BPoint::ConstrainTo(BRect rect)
{
	// The upper edge is applied last: 12 in 0 to 9 becomes 9, and in an invalid rect the right
	// edge wins.
	x = std::min(std::max(x, rect.left), rect.right);
	y = std::min(std::max(y, rect.top), rect.bottom);
}

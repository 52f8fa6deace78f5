// A point in a float coordinate plane (y grows downwards). Header-only: the app kit's
// messages carry points without linking the interface kit.
#pragma once

#include <SupportDefs.h>

#include <cstdio>

class BRect;

class BPoint {
public:
	float x;
	float y;

	constexpr BPoint() : x(0), y(0) {}
	constexpr BPoint(float X, float Y) : x(X), y(Y) {}

	void Set(float X, float Y)
	{
		x = X;
		y = Y;
	}

	// Moves the point into the rect (edges included).
	inline void ConstrainTo(BRect rect);

	void PrintToStream() const { std::printf("BPoint(x:%.0f, y:%.0f)\n", double(x), double(y)); }

	constexpr BPoint operator-() const { return BPoint(-x, -y); }
	constexpr BPoint operator+(const BPoint& p) const { return BPoint(x + p.x, y + p.y); }
	constexpr BPoint operator-(const BPoint& p) const { return BPoint(x - p.x, y - p.y); }
	BPoint& operator+=(const BPoint& p)
	{
		x += p.x;
		y += p.y;
		return *this;
	}
	BPoint& operator-=(const BPoint& p)
	{
		x -= p.x;
		y -= p.y;
		return *this;
	}
	constexpr bool operator==(const BPoint& p) const { return x == p.x && y == p.y; }
	constexpr bool operator!=(const BPoint& p) const { return !(*this == p); }
};

inline constexpr BPoint B_ORIGIN(0, 0);

// BRect, and the definition of ConstrainTo, come with Rect.h.
#include <Rect.h>

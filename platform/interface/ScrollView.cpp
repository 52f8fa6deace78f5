/*
 * Frames a target view with an optional border and optional scroll bars. BorderSize feeds
 * FrameFor, which works out the outer frame from the target's before the base class is built. The
 * constructor then moves the target inside the border and lays the bars along its right and bottom
 * edges. The views added here become children, so the BView destructor deletes them.
 */
#include "ScrollView.h"

#include <ScrollBar.h>

float BScrollView::BorderSize(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER: return 2;
		case B_PLAIN_BORDER: return 1;
		default: return 0;
	}
}

BRect BScrollView::FrameFor(BView* target, bool horizontal, bool vertical, border_style border)
{
	// The target's frame must be read before the constructor moves it. A target of (0, 0, 99, 49)
	// with a fancy border becomes (-2, -2, 101, 51), then grows by the bar sizes.
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
	float b = BorderSize(border);
	frame.InsetBy(-b, -b);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	: BView(FrameFor(target, horizontal, vertical, border), name, resizingMode,
		flags | B_WILL_DRAW),
	  fTarget(target), fHorizontal(nullptr), fVertical(nullptr), fBorder(border)
{
	SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
	float b = BorderSize(border);
	BRect bounds = Bounds();
	if (target != nullptr) {
		target->MoveTo(b, b);
		AddChild(target);
	}
	BRect inner(b, b, bounds.right - b, bounds.bottom - b);
	if (vertical) {
		// Edges are inclusive, hence the + 1: the bar starts one pixel right of the target. With
		// both bars, each stops short of the corner.
		BRect r(inner.right - B_V_SCROLL_BAR_WIDTH + 1, inner.top, inner.right,
			inner.bottom - (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0));
		fVertical = new BScrollBar(r, "_VSB_", target, 0, 100, B_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		BRect r(inner.left, inner.bottom - B_H_SCROLL_BAR_HEIGHT + 1,
			inner.right - (vertical ? B_V_SCROLL_BAR_WIDTH : 0), inner.bottom);
		fHorizontal = new BScrollBar(r, "_HSB_", target, 0, 100, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
}

BScrollView::~BScrollView()
{}

BScrollBar* BScrollView::ScrollBar(orientation posture) const
{
	return posture == B_VERTICAL ? fVertical : fHorizontal;
}

void BScrollView::Draw(BRect)
{
	BRect b = Bounds();
	if (fBorder == B_FANCY_BORDER) {
		SetHighColor(152, 152, 152);
		StrokeLine(b.LeftTop(), b.RightTop());
		StrokeLine(b.LeftTop(), b.LeftBottom());
		SetHighColor(255, 255, 255);
		StrokeLine(b.LeftBottom(), b.RightBottom());
		StrokeLine(b.RightTop(), b.RightBottom());
		SetHighColor(96, 96, 96);
		StrokeRect(b.InsetByCopy(1, 1));
	} else if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(96, 96, 96);
		StrokeRect(b);
	}
}

void BScrollView::FrameResized(float, float)
{
	// The bars follow by their resizing modes; the border is drawn anew.
	Invalidate();
}

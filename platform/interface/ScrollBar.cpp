/*
 * Keeps a value within a range and scrolls a target view along one axis to match it. Clicks and
 * drags go through SetValue() to ApplyValue(), which clamps, stores, redraws and then calls
 * ValueChanged() to move the target. TrackFrame() and ThumbFrame() supply the geometry for both
 * drawing and hit testing, so what is seen is what can be pressed. Bar and target point at each
 * other, and SetTarget(), the destructor and ForgetTarget() keep the two links in step.
 */
#include "ScrollBar.h"

#include "Badge.h"

#include <algorithm>
#include <cmath>

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	: BView(frame, name,
		direction == B_VERTICAL ? (B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM)
								: (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM),
		B_WILL_DRAW),
	  fTarget(nullptr), fOrientation(direction), fMin(min), fMax(max), fValue(0), fProportion(0),
	  fSmallStep(1), fLargeStep(10), fPressed(kNone), fDragOffset(0)
{
	SetViewColor(216, 216, 216);
	// Zero may lie outside the range: a range of 5 to 10 starts at 5. The target is not scrolled,
	// as it is not set yet.
	fValue = Clamped(0);
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	// The view may have been given another bar for this orientation since; that link must stay.
	if (fTarget != nullptr && fTarget->ScrollBar(fOrientation) == this)
		fTarget->SetScrollBar(nullptr, fOrientation, {});
}

void BScrollBar::SetTarget(BView* target)
{
	// Unhook from the old target first, or it would go on pointing at this bar.
	if (fTarget != nullptr && fTarget->ScrollBar(fOrientation) == this)
		fTarget->SetScrollBar(nullptr, fOrientation, {});
	fTarget = target;
	if (target != nullptr)
		target->SetScrollBar(this, fOrientation, {});
}

float BScrollBar::Clamped(float value) const
{
	// A NaN request keeps the current value, since comparisons with NaN would not clamp it.
	if (std::isnan(value))
		return fValue;
	// A degenerate range holds only its minimum: the whole target, unscrolled.
	if (std::isnan(fMin) || std::isnan(fMax) || fMax < fMin)
		return std::isnan(fMin) ? 0 : fMin;
	return std::min(std::max(value, fMin), fMax);
}

void BScrollBar::ApplyValue(float value)
{
	value = Clamped(value);
	if (value == fValue)
		return;
	// Stored before ValueChanged(), so a nested SetValue() with the same value stops at the test
	// above instead of going round again.
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

void BScrollBar::SetValue(float value)
{
	ApplyValue(value);
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// The other axis keeps its present position, since ScrollTo() takes both.
	BRect b = fTarget->Bounds();
	if (fOrientation == B_VERTICAL)
		fTarget->ScrollTo(b.left, newValue);
	else
		fTarget->ScrollTo(newValue, b.top);
}

void BScrollBar::SetRange(float min, float max)
{
	fMin = min;
	fMax = max;
	Invalidate();
	// Narrowing the range can move the value: at 80 in 0 to 100, a new range of 0 to 50 gives 50
	// and scrolls the target there.
	float value = Clamped(fValue);
	if (value != fValue) {
		fValue = value;
		ValueChanged(value);
	}
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min)
		*min = fMin;
	if (max)
		*max = fMax;
}

void BScrollBar::SetProportion(float proportion)
{
	fProportion = proportion;
	Invalidate();
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	fSmallStep = smallStep;
	fLargeStep = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep)
		*smallStep = fSmallStep;
	if (largeStep)
		*largeStep = fLargeStep;
}

float BScrollBar::ArrowLength() const
{
	BRect b = Bounds();
	float thickness = fOrientation == B_VERTICAL ? b.Width() : b.Height();
	float length = fOrientation == B_VERTICAL ? b.Height() : b.Width();
	// Arrows are square unless the bar is too short, when each gets half: a width of 14 gives 15,
	// but with a height of 20 the length is floor(21 / 2) = 10.
	return std::min(thickness + 1, std::floor((length + 1) / 2));
}

BRect BScrollBar::TrackFrame() const
{
	BRect b = Bounds();
	float a = ArrowLength();
	if (fOrientation == B_VERTICAL)
		return BRect(b.left, b.top + a, b.right, b.bottom - a);
	return BRect(b.left + a, b.top, b.right - a, b.bottom);
}

// The thumb needs a range with some extent, a proportion from 0 to 1 and a track longer than 8.
// Draw() also uses this answer to choose the active or greyed look.
bool BScrollBar::HasThumb() const
{
	if (std::isnan(fMin) || std::isnan(fMax) || fMax <= fMin)
		return false;
	if (std::isnan(fProportion) || fProportion > 1 || fProportion < 0)
		return false;
	BRect t = TrackFrame();
	return (fOrientation == B_VERTICAL ? t.Height() : t.Width()) > 8;
}

BRect BScrollBar::ThumbFrame() const
{
	BRect t = TrackFrame();
	if (!HasThumb())
		return BRect();
	// Rectangles include both their edges, so the length in pixels is one more than Height() or
	// Width().
	float length = fOrientation == B_VERTICAL ? t.Height() + 1 : t.Width() + 1;
	// A proportion of 0, the initial value, is drawn as a tenth of the track.
	float proportion = fProportion == 0 ? 0.1f : fProportion;
	// At least 12 long so it can be grabbed, but no longer than the track: length 100 with
	// proportion 0.25 gives 25.
	float thumb = std::max(std::floor(length * proportion), std::min(12.0f, length));
	float travel = length - thumb;
	// The value's share of the free travel: with travel 75, range 0 to 200 and value 50, the thumb
	// starts at floor(18.75) = 18.
	float start = std::floor(travel * (fValue - fMin) / (fMax - fMin));
	if (fOrientation == B_VERTICAL)
		return BRect(t.left, t.top + start, t.right, t.top + start + thumb - 1);
	return BRect(t.left + start, t.top, t.left + start + thumb - 1, t.bottom);
}

void BScrollBar::Draw(BRect)
{
	BRect b = Bounds();
	bool vertical = fOrientation == B_VERTICAL;
	bool active = HasThumb();
	// Track: a sunken groove.
	BRect track = TrackFrame();
	SetHighColor(active ? make_color(184, 184, 184) : make_color(208, 208, 208));
	FillRect(track);
	SetHighColor(152, 152, 152);
	StrokeRect(b);

	float a = ArrowLength();
	BRect arrows[2];
	if (vertical) {
		// Subtracting 1 keeps the arrow exactly `a` pixels long, as both edges count.
		arrows[0] = BRect(b.left, b.top, b.right, b.top + a - 1);
		arrows[1] = BRect(b.left, b.bottom - a + 1, b.right, b.bottom);
	} else {
		arrows[0] = BRect(b.left, b.top, b.left + a - 1, b.bottom);
		arrows[1] = BRect(b.right - a + 1, b.top, b.right, b.bottom);
	}
	for (int i = 0; i < 2; i++) {
		BRect r = arrows[i];
		bool pressed = (i == 0 && fPressed == kDecrement) || (i == 1 && fPressed == kIncrement);
		SetHighColor(pressed ? make_color(168, 168, 168) : make_color(224, 224, 224));
		FillRect(r.InsetByCopy(1, 1));
		SetHighColor(255, 255, 255);
		StrokeLine(BPoint(r.left + 1, r.top + 1), BPoint(r.right - 1, r.top + 1));
		StrokeLine(BPoint(r.left + 1, r.top + 1), BPoint(r.left + 1, r.bottom - 1));
		SetHighColor(120, 120, 120);
		StrokeRect(r);
		float cx = std::floor((r.left + r.right) / 2), cy = std::floor((r.top + r.bottom) / 2);
		SetHighColor(active ? make_color(0, 0, 0) : make_color(152, 152, 152));
		if (vertical) {
			if (i == 0)
				FillTriangle(BPoint(cx - 3, cy + 1), BPoint(cx + 3, cy + 1), BPoint(cx, cy - 2));
			else
				FillTriangle(BPoint(cx - 3, cy - 1), BPoint(cx + 3, cy - 1), BPoint(cx, cy + 2));
		} else {
			if (i == 0)
				FillTriangle(BPoint(cx + 1, cy - 3), BPoint(cx + 1, cy + 3), BPoint(cx - 2, cy));
			else
				FillTriangle(BPoint(cx - 1, cy - 3), BPoint(cx - 1, cy + 3), BPoint(cx + 2, cy));
		}
	}

	if (active) {
		BRect thumb = ThumbFrame();
		SetHighColor(232, 232, 232);
		FillRect(thumb);
		SetHighColor(255, 255, 255);
		StrokeLine(BPoint(thumb.left + 1, thumb.top + 1), BPoint(thumb.right - 1, thumb.top + 1));
		StrokeLine(BPoint(thumb.left + 1, thumb.top + 1), BPoint(thumb.left + 1, thumb.bottom - 1));
		SetHighColor(96, 96, 96);
		StrokeRect(thumb);
		// Grip lines in the middle of the thumb.
		SetHighColor(152, 152, 152);
		float mid = vertical ? std::floor((thumb.top + thumb.bottom) / 2)
							 : std::floor((thumb.left + thumb.right) / 2);
		// Three lines, at -2, 0 and 2 from the middle, left out when the thumb is too short for
		// them.
		for (float d = -2; d <= 2; d += 2) {
			if (vertical && thumb.Height() > 10)
				StrokeLine(BPoint(thumb.left + 3, mid + d), BPoint(thumb.right - 3, mid + d));
			else if (!vertical && thumb.Width() > 10)
				StrokeLine(BPoint(mid + d, thumb.top + 3), BPoint(mid + d, thumb.bottom - 3));
		}
	}
}

void BScrollBar::MouseDown(BPoint where)
{
	bool vertical = fOrientation == B_VERTICAL;
	BRect track = TrackFrame();
	float pos = vertical ? where.y : where.x;
	float trackStart = vertical ? track.top : track.left;
	float trackEnd = vertical ? track.bottom : track.right;
	// Arrow presses need no thumb, and SetValue() clamps a step that would leave the range. A
	// press on a track without a thumb changes nothing.
	if (pos < trackStart) {
		fPressed = kDecrement;
		SetValue(fValue - fSmallStep);
	} else if (pos > trackEnd) {
		fPressed = kIncrement;
		SetValue(fValue + fSmallStep);
	} else if (HasThumb()) {
		BRect thumb = ThumbFrame();
		float thumbStart = vertical ? thumb.top : thumb.left;
		float thumbEnd = vertical ? thumb.bottom : thumb.right;
		if (pos < thumbStart) {
			fPressed = kPageUp;
			SetValue(fValue - fLargeStep);
		} else if (pos > thumbEnd) {
			fPressed = kPageDown;
			SetValue(fValue + fLargeStep);
		} else {
			fPressed = kThumb;
			// Remembers where the thumb was gripped, so it does not jump to the pointer: a press
			// at 40 on a thumb starting at 33 keeps 7.
			fDragOffset = pos - thumbStart;
		}
	}
	Invalidate();
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	// HasThumb() is asked again because the range or proportion may have changed during the drag.
	if (fPressed != kThumb || !HasThumb())
		return;
	bool vertical = fOrientation == B_VERTICAL;
	BRect track = TrackFrame();
	BRect thumb = ThumbFrame();
	float length = vertical ? track.Height() + 1 : track.Width() + 1;
	float thumbLength = vertical ? thumb.Height() + 1 : thumb.Width() + 1;
	float travel = length - thumbLength;
	// A thumb that fills the track has nowhere to go, and the division below would be by zero.
	if (travel <= 0)
		return;
	float pos = (vertical ? where.y - track.top : where.x - track.left) - fDragOffset;
	// The reverse of ThumbFrame(): with travel 75 and range 0 to 200, position 30 gives 80.
	// Dragging past either end is clamped by SetValue().
	SetValue(fMin + (fMax - fMin) * pos / travel);
}

void BScrollBar::MouseUp(BPoint)
{
	fPressed = kNone;
	Invalidate();
}

void BScrollBar::ForgetTarget(bekit::Badge<BView>)
{
	// Only this side of the link is dropped, without calling back into the view. ValueChanged()
	// and the destructor then leave the old target alone.
	fTarget = nullptr;
}

void BScrollBar::DetachedFromWindow()
{
	// Ends any press or drag, so that the bar does not still count as pressed if it is attached
	// again.
	fPressed = kNone;
	BView::DetachedFromWindow();
}

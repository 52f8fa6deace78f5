/*
 * Draws a check box with its label and flips its value between 0 and 1. A finished click comes
 * from BControl's tracking as Clicked and the Space key through KeyDown; both end in Toggle, which
 * sets the value and then invokes.
 */
#include "CheckBox.h"

#include <Window.h>

#include "Badge.h"

#include <cmath>

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{}

BCheckBox::~BCheckBox()
{}

void BCheckBox::Draw(BRect)
{
	BRect b = Bounds();
	font_height fh;
	GetFontHeight(&fh);
	float mid = std::floor((b.top + b.bottom) / 2);
	// The box is 13 pixels square whatever the view's height: bounds of 0 to 19 give mid = 9 and a
	// box from 3 to 15.
	BRect box(b.left + 1, mid - 6, b.left + 13, mid + 6);
	bool enabled = IsEnabled();
	bool pressed = PressedInside();

	// Sunken bevel, white well (grey while pressed or disabled).
	SetHighColor(enabled ? make_color(152, 152, 152) : make_color(184, 184, 184));
	StrokeLine(box.LeftTop(), box.RightTop());
	StrokeLine(box.LeftTop(), box.LeftBottom());
	SetHighColor(255, 255, 255);
	StrokeLine(box.LeftBottom(), box.RightBottom());
	StrokeLine(box.RightTop(), box.RightBottom());
	BRect inner = box.InsetByCopy(1, 1);
	SetHighColor(enabled ? make_color(80, 80, 80) : make_color(168, 168, 168));
	StrokeRect(inner);
	BRect well = inner.InsetByCopy(1, 1);
	SetHighColor(pressed ? make_color(200, 200, 200)
			: enabled    ? make_color(255, 255, 255)
						 : make_color(232, 232, 232));
	FillRect(well);

	if (Value() != 0) {
		// A check mark, two pixels thick.
		SetHighColor(enabled ? make_color(0, 0, 0) : make_color(152, 152, 152));
		// The well is 9 pixels square. With its top left at (3, 5), the mark's points are (4, 9),
		// (6, 12) and (10, 6); the second pass draws it one pixel lower for thickness.
		BPoint a(well.left + 1, well.top + 4), m(well.left + 3, well.bottom - 1),
			e(well.right - 1, well.top + 1);
		for (int d = 0; d < 2; d++) {
			StrokeLine(BPoint(a.x, a.y + d), BPoint(m.x, m.y + d - 1));
			StrokeLine(BPoint(m.x, m.y + d - 1), BPoint(e.x, e.y + d));
		}
	}

	if (Label() != nullptr && *Label() != '\0') {
		SetHighColor(TextColor());
		float baseline = std::floor(mid + (fh.ascent - fh.descent) / 2);
		DrawString(Label(), BPoint(box.right + 5, baseline));
		if (IsFocus()) {
			float w = StringWidth(Label());
			DrawFocusLine(BRect(box.right + 5, baseline + 2, box.right + 5 + w, baseline + 2));
		}
	} else if (IsFocus()) {
		// Without a label there is no text to underline, so the focus line goes below the box.
		DrawFocusLine(BRect(box.left, box.bottom + 1, box.right, box.bottom + 1));
	}
}

void BCheckBox::Toggle()
{
	// Any nonzero value turns to 0. The value changes before Invoke, so whoever handles the
	// message and reads the box finds the new state.
	SetValue(Value() != 0 ? 0 : 1);
	Invoke();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	// Enter is not taken here, unlike in BButton, and goes on to BControl.
	if (IsEnabled() && numBytes == 1 && bytes[0] == B_SPACE) {
		Toggle();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::Clicked(bekit::Badge<BControl>)
{
	Toggle();
}

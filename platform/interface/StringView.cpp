/*
 * A view that draws one line of black text, centred vertically and aligned left, right or centre;
 * changing the text or alignment redraws it.
 */
#include "StringView.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags), fText(text != nullptr ? text : ""),
	  fAlignment(B_ALIGN_LEFT)
{
	SetViewColor(B_PANEL_BACKGROUND_COLOR_VALUE);
}

BStringView::~BStringView()
{}

void BStringView::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
	Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
	fAlignment = flag;
	Invalidate();
}

void BStringView::Draw(BRect)
{
	BRect b = Bounds();
	font_height fh;
	GetFontHeight(&fh);
	// In bounds 0 to 99, a width of 40 starts at 59 when right aligned, and at 29 (29.5 floored)
	// when centred.
	float w = StringWidth(fText.c_str());
	float x = b.left;
	if (fAlignment == B_ALIGN_RIGHT)
		x = b.right - w;
	else if (fAlignment == B_ALIGN_CENTER)
		x = std::floor((b.left + b.right - w) / 2);
	float baseline = std::floor((b.top + b.bottom) / 2 + (fh.ascent - fh.descent) / 2);
	SetHighColor(0, 0, 0);
	DrawString(fText.c_str(), BPoint(x, baseline));
}

/*
 * A list item that draws one line of text in its owner view, with a grey background when selected
 * and grey text when disabled.
 */
#include "StringItem.h"

#include <View.h>

#include <cmath>

BStringItem::BStringItem(const char* text) : fText(text != nullptr ? text : "")
{}

BStringItem::~BStringItem()
{}

void BStringItem::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool)
{
	rgb_color saved = owner->HighColor();
	if (IsSelected()) {
		owner->SetHighColor(184, 184, 184);
		owner->FillRect(frame);
	}
	font_height fh;
	owner->GetFontHeight(&fh);
	// Centres ascent plus descent: frame 0 to 15, ascent 11 and descent 3 give 11.5, floored to
	// 11.
	float baseline = std::floor((frame.top + frame.bottom) / 2 + (fh.ascent - fh.descent) / 2);
	owner->SetHighColor(IsEnabled() ? make_color(0, 0, 0) : make_color(152, 152, 152));
	owner->DrawString(fText.c_str(), BPoint(frame.left + 4, baseline));
	owner->SetHighColor(saved);
}

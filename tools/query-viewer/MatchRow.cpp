/*
 * Draws a match from its stored copy: each cell is placed by Edges, cut by Fit and drawn on one
 * common baseline, over a grey fill when the row is selected.
 */
#include "MatchRow.h"

#include <cmath>
#include <utility>

#include <View.h>

#include "MatchColumns.h"

MatchRow::MatchRow(SavedQuery::Match match) : fMatch(std::move(match))
{}

void MatchRow::DrawItem(BView* owner, BRect frame, bool)
{
	using namespace match_columns;
	rgb_color saved = owner->HighColor();
	if (IsSelected()) {
		owner->SetHighColor(184, 184, 184);
		owner->FillRect(frame);
	}
	font_height fh;
	owner->GetFontHeight(&fh);
	// Centres the text's height in the row: edges 0 and 19 with ascent 12 and descent 4 give 13.
	float baseline = std::floor((frame.top + frame.bottom) / 2 + (fh.ascent - fh.descent) / 2);
	owner->SetHighColor(0, 0, 0);
	float width = frame.Width() + 1;
	for (int32 c = 0; c < kCount; c++) {
		float left, right;
		Edges(Column(c), width, &left, &right);
		// The 8 is 4 pixels of padding on either side.
		std::string text = Fit(owner, Text(fMatch, Column(c)), right - left - 8);
		float x = frame.left + left + 4;
		if (c == kLength)
			x = frame.left + right - 4 - owner->StringWidth(text.c_str());
		owner->DrawString(text.c_str(), BPoint(x, baseline));
	}
	owner->SetHighColor(saved);
}

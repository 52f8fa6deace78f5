/*
 * Draws the column titles with an arrow on the sorted one, and turns a click into a kSortBy
 * message to the window. A click does not change the view's own sort state; the arrow moves only
 * when SetSort is called.
 */
#include "ColumnHeader.h"

#include <AccessibleNode.h>

#include <cmath>
#include <string>

#include <Message.h>
#include <Window.h>

using namespace match_columns;

// kCount matches no column, so no arrow is drawn before the first SetSort.
ColumnHeader::ColumnHeader(BRect frame, const char* name)
	: BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_FRAME_EVENTS),
	  fColumn(kCount), fDescending(false)
{
	SetViewColor(232, 232, 232);
}

void ColumnHeader::SetSort(Column column, bool descending)
{
	fColumn = column;
	fDescending = descending;
	Invalidate();
}

void ColumnHeader::Draw(BRect)
{
	BRect bounds = Bounds();
	font_height fh;
	GetFontHeight(&fh);
	// Centres the text and rounds to a whole pixel: bounds from 0 to 20 with ascent 10 and descent
	// 2 give 10 + 4 = 14.
	float baseline = std::floor((bounds.top + bounds.bottom) / 2 + (fh.ascent - fh.descent) / 2);
	// A BRect from 0 to 99 has Width 99 but covers 100 pixels; MouseDown adds the same 1.
	float width = bounds.Width() + 1;
	for (int32 c = 0; c < kCount; c++) {
		float left, right;
		Edges(Column(c), width, &left, &right);
		std::string title = Title(Column(c));
		if (c == fColumn)
			title += fDescending ? " \u25BC" : " \u25B2";
		SetHighColor(0, 0, 0);
		// The 8 leaves 4 pixels free on either side of the title.
		DrawString(Fit(this, title, right - left - 8).c_str(),
			BPoint(bounds.left + left + 4, baseline));
		SetHighColor(160, 160, 160);
		if (c + 1 < kCount)
			StrokeLine(BPoint(bounds.left + right - 1, bounds.top + 3),
				BPoint(bounds.left + right - 1, bounds.bottom - 3));
	}
	SetHighColor(160, 160, 160);
	StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));
}

void ColumnHeader::MouseDown(BPoint where)
{
	if (Window() == nullptr)
		return;
	BMessage message(kSortBy);
	message.AddInt32("column", At(where.x - Bounds().left, Bounds().Width() + 1));
	Window()->PostMessage(&message);
}

void ColumnHeader::FrameResized(float, float)
{
	// A new width can move every column, while by default only the newly exposed part is redrawn.
	Invalidate();
}

void ColumnHeader::DescribeAccessible(bekit::AccessibleNode& node) const
{
	node.role = bekit::AccessibleRole::kNone;
}

/*
 * Holds a list row's state and takes its height from the owner's font metrics.
 */
#include "ListItem.h"

#include <View.h>

#include <cmath>

BListItem::BListItem() : fSelected(false), fEnabled(true), fHeight(16)
{}

BListItem::~BListItem()
{}

void BListItem::Update(BView* owner)
{
	font_height fh;
	owner->GetFontHeight(&fh);
	fHeight = std::ceil(fh.ascent + fh.descent + fh.leading) + 3;
}

// The query window's column titles, above the list. A click on a title asks the window to
// sort by that column (the message kSortBy, with "column" as int32); the column sorted by
// shows an arrow pointing the way it is sorted; before the first click none does.
#pragma once

#include <View.h>

#include <AccessibleContent.h>

#include "MatchColumns.h"

class ColumnHeader : public BView, public bekit::AccessibleContent {
public:
	enum : uint32 {
		kSortBy = bekit_fourcc('s', 'o', 'r', 't'),
	};

	ColumnHeader(BRect frame, const char* name);

	void SetSort(match_columns::Column column, bool descending);

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void FrameResized(float width, float height) override;
	// The titles are the table's column headers: the header itself is left out.
	void DescribeAccessible(bekit::AccessibleNode& node) const override;

private:
	match_columns::Column fColumn;
	bool fDescending;
};

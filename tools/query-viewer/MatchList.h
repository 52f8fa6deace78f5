// The query window's list of matches: a list view that tells its window when the user (a
// click or a key, not the window itself) changed which rows are selected, so that the
// selection can become the desktop's primary selection as on any Linux desktop. Assistive
// technology meets it as a table: the columns' titles as its headers, a cell per column of
// each match in view and of kMarginRows on either side (its description then says which rows
// of how many).
#pragma once

#include <ListView.h>

#include <AccessibleContent.h>

class MatchList : public BListView, public bekit::AccessibleContent {
public:
	enum : uint32 {
		kUserSelected = bekit_fourcc('u', 's', 'e', 'l'),
	};
	static constexpr int32 kMarginRows = 100;

	MatchList(BRect frame, const char* name);

	void SelectionChanged() override;
	void DescribeAccessible(bekit::AccessibleNode& node) const override;
};

/*
 * Adds two things to a list view: a filter that passes selection changes on to the window while it
 * handles user input, and a table description built afresh on each request. The description takes
 * its column positions from Edges over the list's own width, and goes over the rows first to find
 * those in view, then to emit their cells. It casts the items to MatchRow unchecked, so nothing
 * else may be added to the list.
 */
#include "MatchList.h"

#include <AppDefs.h>
#include <Message.h>
#include <Window.h>

#include <AccessibleNode.h>

#include "MatchColumns.h"
#include "MatchRow.h"

#include <algorithm>
#include <string>

MatchList::MatchList(BRect frame, const char* name)
	: BListView(frame, name, B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL,
		B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{}

void MatchList::SelectionChanged()
{
	BWindow* window = Window();
	if (window == nullptr)
		return;
	// Selections the window makes itself, after a sort or a query update, run under another
	// message and are not reported. Posting lets the current message finish before the window
	// copies the selection.
	BMessage* current = window->CurrentMessage();
	if (current != nullptr
		&& (current->what == B_MOUSE_DOWN || current->what == B_KEY_DOWN
			|| current->what == B_SELECT_ALL))
		window->PostMessage(kUserSelected);
}

void MatchList::DescribeAccessible(bekit::AccessibleNode& node) const
{
	using bekit::AccessibleNode;
	using bekit::AccessibleRole;
	node.role = AccessibleRole::kTable;
	node.name = Name() != nullptr ? Name() : "";
	node.states |= bekit::kStateEnabled | bekit::kStateMultiselectable;
	node.columns = match_columns::kCount;
	float width = Bounds().Width() + 1;
	auto cell = [&](AccessibleRole role, int32 index, const std::string& text, BRect frame,
					uint32 states) {
		AccessibleNode child;
		// Ids must differ across the table: headers take 0 to 5 and row r starts at 6 * (r + 1),
		// so the folder cell of row 2 is 23.
		child.id = AccessibleNode::ItemId(bekit_Token(), index);
		child.role = role;
		child.name = text;
		child.frame = frame;
		child.states = bekit::kStateEnabled | bekit::kStateShowing | states;
		node.children.push_back(std::move(child));
	};
	BRect top = ConvertToScreen(BRect(0, Bounds().top, width - 1, Bounds().top));
	for (int32 c = 0; c < match_columns::kCount; c++) {
		float left, right;
		match_columns::Edges(match_columns::Column(c), width, &left, &right);
		// Titles sit in the 20 pixels above the visible top, taken from Bounds().top so that
		// scrolling does not move them.
		cell(AccessibleRole::kColumnHeader, c, match_columns::Title(match_columns::Column(c)),
			BRect(top.left + left, top.top - 20, top.left + right, top.top - 1), 0);
	}
	// The rows in view and a margin on either side, so that a list of any length costs what a
	// few hundred rows do; the rest come in as the view scrolls to them (the selection moving
	// with the arrows scrolls it). Row by row from the top: each row's frame alone would walk
	// every row above it.
	BPoint origin = ConvertToScreen(BPoint(0, 0));
	BRect shown = Bounds();
	float y = 0;
	int32 first = -1, last = -1;
	for (int32 r = 0; r < CountItems(); r++) {
		auto* row = static_cast<MatchRow*>(ItemAt(r));
		float h = row->Height();
		bool inView = y + h > shown.top && y <= shown.bottom;
		y += h;
		if (!inView)
			continue;
		if (first < 0)
			first = r;
		last = r;
	}
	// With 1000 rows and 300 to 320 in view this gives 200 to 420, described as rows 201 to 421.
	// An empty list gives 0 and -1, so the loops below do nothing.
	first = std::max<int32>(0, (first < 0 ? 0 : first) - kMarginRows);
	last = std::min<int32>(CountItems() - 1, (last < 0 ? 0 : last) + kMarginRows);
	y = 0;
	for (int32 r = 0; r < first; r++)
		y += ItemAt(r)->Height();
	for (int32 r = first; r <= last; r++) {
		auto* row = static_cast<MatchRow*>(ItemAt(r));
		BRect frame(origin.x, origin.y + y, origin.x + width - 1, origin.y + y + row->Height() - 1);
		y += row->Height();
		uint32 selected = bekit::kStateSelectable | (row->IsSelected() ? bekit::kStateSelected : 0);
		for (int32 c = 0; c < match_columns::kCount; c++) {
			float left, right;
			match_columns::Edges(match_columns::Column(c), width, &left, &right);
			cell(AccessibleRole::kTableCell, match_columns::kCount * (r + 1) + c,
				match_columns::Text(row->Match(), match_columns::Column(c)),
				BRect(frame.left + left, frame.top, frame.left + right, frame.bottom), selected);
		}
	}
	if (first > 0 || last < CountItems() - 1) {
		node.description = "rows " + std::to_string(first + 1) + " to " + std::to_string(last + 1)
			+ " of " + std::to_string(CountItems());
	}
}

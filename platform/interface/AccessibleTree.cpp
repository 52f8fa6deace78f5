/*
 * Turns a live window into a tree of AccessibleNodes by walking its views from the top. Of() fills
 * the root, Describe() classifies one view through a chain of dynamic casts in which the first
 * match returns, and DescribeChildren() feeds the subviews back into Describe(). Menu items, list
 * rows and an alert's text are not views, so their ids are built from a view's token and an index.
 * One `focused` pointer travels through the whole walk, and a later write replaces an earlier one.
 */
#include "AccessibleTree.h"

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <ListItem.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringItem.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

#include <AccessibleContent.h>
#include "AlertView.h"
#include "FocusGroup.h"

namespace bekit {

namespace {

// Searches depth first and stops at the first hit. The view's own flag is not looked at, only
// those of the views below it.
bool HoldsNavigable(const BView* view)
{
	for (int32 i = 0; i < view->CountChildren(); i++) {
		const BView* child = view->ChildAt(i);
		if ((child->Flags() & B_NAVIGABLE) != 0 || HoldsNavigable(child))
			return true;
	}
	return false;
}

}  // namespace

// Stands outside the unnamed namespace because AccessibleTree names it as a friend; inside, it
// would be a different type without access to Highlight() and IsOpen().
struct AccessibleMenu {
	static void Describe(const BMenuField* field, AccessibleNode& node, uint64* focused);
};

void AccessibleMenu::Describe(const BMenuField* field, AccessibleNode& node, uint64* focused)
{
	BMenu* menu = field->Menu();
	if (menu == nullptr)
		return;
	// While it is open, the highlighted item has the focus, as the arrows move it.
	bool open = AccessibleTree::IsOpen(menu);
	// A closed menu gets -1, which equals no index below, so none of its items takes the focus.
	int32 highlight = open ? AccessibleTree::Highlight(menu) : -1;
	if (open)
		node.states |= kStateExpanded;
	AccessibleNode list;
	// Going through uint32 keeps a negative token from spreading its sign into the upper half: -1
	// becomes 0x00000000ffffffff, not sixty-four set bits.
	list.id = uint64(uint32(menu->bekit_Token()));
	list.role = AccessibleRole::kMenu;
	list.name = node.name;
	list.states = field->IsEnabled() ? kStateEnabled : 0;
	// The menu node borrows the field's frame, open or closed; the entries below are given none.
	list.frame = node.frame;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		AccessibleNode entry;
		// Items are chosen through their field: their ids name the field's view.
		entry.id = AccessibleNode::ItemId(field->bekit_Token(), i);
		entry.role =
			menu->IsRadioMode() ? AccessibleRole::kRadioMenuItem : AccessibleRole::kMenuItem;
		entry.name = item->Label();
		entry.states = kStateSelectable | (menu->IsRadioMode() ? kStateCheckable : 0)
			| (item->IsMarked() ? kStateChecked | kStateSelected : 0)
			| (item->IsEnabled() && menu->IsEnabled() ? kStateEnabled : 0);
		entry.actions = {"click"};
		if (i == highlight) {
			// Describe() may already have put the field's own id in `focused`; this later write
			// makes the highlighted item win.
			entry.states |= kStateFocused | kStateShowing;
			*focused = entry.id;
		}
		list.children.push_back(std::move(entry));
	}
	if (open)
		list.states |= kStateShowing;
	node.children.push_back(std::move(list));
}

namespace {

bool Describe(BView* view, AccessibleNode& node, uint64* focused);

void DescribeChildren(BView* view, AccessibleNode& node, uint64* focused)
{
	for (int32 i = 0; i < view->CountChildren(); i++) {
		AccessibleNode child;
		// The child is built first and kept only on true, so a view that is left out takes its
		// whole subtree with it.
		if (Describe(view->ChildAt(i), child, focused))
			node.children.push_back(std::move(child));
	}
}

// False when the view is left out (hidden, or nothing a user would meet).
bool Describe(BView* view, AccessibleNode& node, uint64* focused)
{
	if (view->IsHidden())
		return false;
	node.id = uint64(uint32(view->bekit_Token()));
	node.frame = view->ConvertToScreen(view->Bounds());
	node.states = kStateShowing;
	if (view->Flags() & B_NAVIGABLE)
		node.states |= kStateFocusable;
	if (view->IsFocus()) {
		node.states |= kStateFocused;
		*focused = node.id;
	}
	// Tested before the kit's classes, so a view's own description wins over what its base class
	// would give. Its subviews are not walked here, and leaving the role at kNone omits the view.
	if (const auto* content = dynamic_cast<const AccessibleContent*>(view)) {
		content->DescribeAccessible(node);
		return node.role != AccessibleRole::kNone;
	}
	if (auto* control = dynamic_cast<BControl*>(view)) {
		node.name = control->Label() != nullptr ? control->Label() : "";
		if (control->IsEnabled())
			node.states |= kStateEnabled;
		else
			node.states &= ~kStateFocusable;
		if (auto* box = dynamic_cast<BCheckBox*>(view)) {
			// A box of a scrolled column is one item of its list.
			node.role = FocusGroup::Of(box) != nullptr ? AccessibleRole::kListItem
													   : AccessibleRole::kCheckBox;
			node.states |= kStateCheckable | (box->Value() != 0 ? kStateChecked : 0);
			// In a column the focused box also counts as the selected item; being checked is
			// reported separately.
			if (node.role == AccessibleRole::kListItem)
				node.states |= kStateSelectable | (box->IsFocus() ? kStateSelected : 0);
			node.actions = {"toggle"};
		} else if (auto* button = dynamic_cast<BButton*>(view)) {
			node.role = AccessibleRole::kPushButton;
			if (button->IsDefault())
				node.states |= kStateDefault;
			node.actions = {"press"};
		} else {
			node.role = AccessibleRole::kPanel;
		}
		DescribeChildren(view, node, focused);
		return true;
	}
	if (auto* field = dynamic_cast<BMenuField*>(view)) {
		node.role = AccessibleRole::kComboBox;
		// With an empty label and "Large" marked, both name and description become "Large"; with
		// neither label nor mark, both are empty.
		BMenuItem* marked = field->Menu() != nullptr ? field->Menu()->FindMarked() : nullptr;
		// An empty label gives the field the name of what it shows, as it is read aloud.
		node.name = *field->Label() != '\0' ? field->Label()
			: marked != nullptr             ? marked->Label()
											: "";
		node.description = marked != nullptr ? marked->Label() : "";
		node.states |= kStateExpandable | (field->IsEnabled() ? kStateEnabled : 0);
		if (!field->IsEnabled())
			node.states &= ~kStateFocusable;
		node.actions = {"press"};
		// The items are listed even while the menu is closed; only the expanded, showing and
		// focused states depend on its being open.
		AccessibleMenu::Describe(field, node, focused);
		return true;
	}
	if (auto* list = dynamic_cast<BListView*>(view)) {
		node.role = AccessibleRole::kList;
		node.states |= kStateEnabled;
		// Converted once for all rows. BRect edges are inclusive, hence the - 1 below: from y 100,
		// rows of height 20 and 18 span 100 to 119 and 120 to 137.
		BPoint origin = list->ConvertToScreen(BPoint(0, 0));
		float y = 0, width = list->Bounds().Width();
		for (int32 i = 0; i < list->CountItems(); i++) {
			AccessibleNode row;
			row.id = AccessibleNode::ItemId(list->bekit_Token(), i);
			row.role = AccessibleRole::kListItem;
			// A row of another item class stays in the list without a name, so that row ids keep
			// matching the list's indexes.
			if (auto* item = dynamic_cast<BStringItem*>(list->ItemAt(i)))
				row.name = item->Text();
			row.states = kStateEnabled | kStateSelectable | kStateShowing
				| (list->IsItemSelected(i) ? kStateSelected : 0);
			// Row by row from the top: each row's frame alone would walk every row above it.
			float height = list->ItemAt(i)->Height();
			row.frame = BRect(origin.x, origin.y + y, origin.x + width, origin.y + y + height - 1);
			y += height;
			row.actions = {"click"};
			node.children.push_back(std::move(row));
		}
		return true;
	}
	if (auto* label = dynamic_cast<BStringView*>(view)) {
		node.role = AccessibleRole::kLabel;
		node.name = label->Text();
		node.states |= kStateEnabled;
		return true;
	}
	if (dynamic_cast<AlertView*>(view) != nullptr) {
		auto* alert = dynamic_cast<BAlert*>(view->Window());
		node.role = AccessibleRole::kLabel;
		node.name = alert != nullptr ? alert->Text() : "";
		node.states |= kStateEnabled;
		// The alert's buttons stand beside its text.
		AccessibleNode text = std::move(node);
		// The moved-from node is reset before reuse as the outer panel. The panel keeps the view's
		// id and the text takes the id of item 0, so the two stay distinct.
		node = AccessibleNode();
		node.id = text.id;
		node.role = AccessibleRole::kPanel;
		node.states = kStateEnabled | kStateShowing;
		node.frame = text.frame;
		text.id = AccessibleNode::ItemId(view->bekit_Token(), 0);
		node.children.push_back(std::move(text));
		DescribeChildren(view, node, focused);
		return true;
	}
	// A menu is described through its BMenuField, so its own view would only repeat it.
	if (dynamic_cast<BScrollBar*>(view) != nullptr || dynamic_cast<BMenu*>(view) != nullptr)
		return false;
	if (dynamic_cast<BScrollView*>(view) != nullptr)
		node.role = AccessibleRole::kScrollPane;
	else if (view->ScrollBar(B_VERTICAL) != nullptr && (view->Flags() & B_NAVIGABLE)
		&& HoldsNavigable(view)) {
		// Tab enters the column at one of its boxes: the column itself takes no focus.
		node.role = AccessibleRole::kList;
		node.name = view->Name() != nullptr ? view->Name() : "";
		node.states &= ~kStateFocusable;
	} else
		node.role = AccessibleRole::kPanel;
	// A panel that merely surrounds focusable views is not offered as a focus target itself.
	if (node.role == AccessibleRole::kPanel && HoldsNavigable(view))
		node.states &= ~kStateFocusable;
	node.states |= kStateEnabled;
	DescribeChildren(view, node, focused);
	// A bare view with nothing in it is no more than paint.
	return node.role != AccessibleRole::kPanel || !node.children.empty();
}

}  // namespace

int32 AccessibleTree::Highlight(const BMenu* menu)
{
	return menu->fHighlight;
}

bool AccessibleTree::IsOpen(const BMenu* menu)
{
	return menu->fOpenIn != nullptr;
}

// `focused` is cleared first because the walk writes it only on meeting a focused view or a
// highlighted item.
AccessibleNode AccessibleTree::Of(BWindow* window, uint64* focused)
{
	*focused = 0;
	AccessibleNode node;
	node.id = uint64(uint32(window->bekit_Token()));
	auto* alert = dynamic_cast<BAlert*>(window);
	node.role = alert != nullptr ? AccessibleRole::kAlert : AccessibleRole::kFrame;
	node.name = window->Title();
	if (alert != nullptr)
		node.description = alert->Text();
	node.frame = window->Frame();
	node.states = kStateEnabled | kStateShowing | (window->IsActive() ? kStateActive : 0);
	// Both flags must be clear: a window fixed only in height is not reported as resizable.
	if ((window->Flags() & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) == 0)
		node.states |= kStateResizable;
	for (int32 i = 0; i < window->CountChildren(); i++) {
		AccessibleNode child;
		if (Describe(window->ChildAt(i), child, focused))
			node.children.push_back(std::move(child));
	}
	return node;
}

}  // namespace bekit

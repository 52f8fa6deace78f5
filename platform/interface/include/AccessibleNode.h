// AccessibleNode: what assistive technology is told about one window, view or item, as a
// plain value: its role, name, states, actions and children. A window's whole tree of them is
// a snapshot taken on the window's thread (AccessibleTree) and handed to the accessibility
// bridge's own thread, which never touches a window or a view.
#pragma once

#include <SupportDefs.h>

#include <Rect.h>

#include <string>
#include <vector>

namespace bekit {

enum class AccessibleRole {
	kNone,  // left out of the tree, children and all
	kApplication,
	kFrame,
	kAlert,
	kPanel,
	kLabel,
	kPushButton,
	kCheckBox,
	kComboBox,
	kMenu,
	kMenuItem,
	kRadioMenuItem,
	kList,
	kListItem,
	kScrollPane,
	kTable,
	kColumnHeader,
	kTableCell,
};

// State bits of AccessibleNode::states.
inline constexpr uint32 kStateEnabled = 1u << 0;
inline constexpr uint32 kStateFocusable = 1u << 1;
inline constexpr uint32 kStateFocused = 1u << 2;
inline constexpr uint32 kStateCheckable = 1u << 3;
inline constexpr uint32 kStateChecked = 1u << 4;
inline constexpr uint32 kStateDefault = 1u << 5;
inline constexpr uint32 kStateShowing = 1u << 6;
inline constexpr uint32 kStateSelectable = 1u << 7;
inline constexpr uint32 kStateSelected = 1u << 8;
inline constexpr uint32 kStateActive = 1u << 9;
inline constexpr uint32 kStateExpandable = 1u << 10;
inline constexpr uint32 kStateExpanded = 1u << 11;
inline constexpr uint32 kStateMultiselectable = 1u << 12;
inline constexpr uint32 kStateResizable = 1u << 13;

struct AccessibleNode {
	// Unique within its window and stable while the thing it stands for lives: a view's
	// handler token, or for an item the token of its view and the item's index plus one.
	uint64 id = 0;
	AccessibleRole role = AccessibleRole::kNone;
	std::string name;
	std::string description;
	uint32 states = 0;
	// "press", "toggle"...; performing one posts it back to the window (Accessibility).
	std::vector<std::string> actions;
	// In screen coordinates.
	BRect frame;
	// A table's column count; its first `columns` children are the column headers, the rest
	// its cells, row by row.
	int32 columns = 0;
	std::vector<AccessibleNode> children;

	static uint64 ItemId(int32 viewToken, int32 index)
	{
		return (uint64(uint32(viewToken)) << 32) | uint32(index + 1);
	}
	int32 ViewToken() const { return int32(uint32(id >> 32 != 0 ? id >> 32 : id)); }
	// The item's index within its view, -1 for a view.
	int32 ItemIndex() const { return id >> 32 != 0 ? int32(uint32(id)) - 1 : -1; }
};

}  // namespace bekit

/*
 * Makes ATK objects out of accessibility nodes. It registers a base GObject type with the Action
 * and Component interfaces, and derives a table type and a window type from it. An instance
 * carries a Data with a copy of the node's values, its window's token and its links to parent and
 * children, and ATK's questions are answered from that copy without going to the window. Values
 * come in through Create, Update and SetChildren, the last two of which also signal what changed.
 * Requests go out through sSink, without which actions and focus requests are refused.
 */
#include "AtkAccessible.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace bekit {

namespace {

// Lives exactly as long as its object: InstanceInit makes it and Finalize deletes it. One
// reference is held for each entry of `children`.
struct Data {
	AccessibleNode values;  // without children
	// The parent owns its children; a child only points back, so no cycle keeps a tree alive.
	AtkObject* parent = nullptr;
	std::vector<AtkObject*> children;
	int32 window = 0;
};

// The parent instance has to come first: GObject treats a pointer to the object as a pointer to
// its AtkObject, and DataOf casts the same address to an Instance.
struct Instance {
	AtkObject parent;
	Data* data;
};

struct Class {
	AtkObjectClass parent;
};

// AtkObject's class, saved by ClassInit so that Finalize can chain up to it.
GObjectClass* sParentClass = nullptr;
AccessibilityBridge::ActionSink sSink = nullptr;

// Checks no type, so the object must be of a type registered below. An interface pointer such as
// AtkAction* may be passed, because in GObject it is the object's own address.
Data* DataOf(gpointer object)
{
	return reinterpret_cast<Instance*>(object)->data;
}

AtkRole RoleFor(AccessibleRole role)
{
	// There is no default case, so the compiler can warn when a role is added to the enum and not
	// mapped here.
	switch (role) {
		case AccessibleRole::kApplication: return ATK_ROLE_APPLICATION;
		case AccessibleRole::kFrame: return ATK_ROLE_FRAME;
		case AccessibleRole::kAlert: return ATK_ROLE_ALERT;
		case AccessibleRole::kPanel: return ATK_ROLE_PANEL;
		case AccessibleRole::kLabel: return ATK_ROLE_LABEL;
		case AccessibleRole::kPushButton: return ATK_ROLE_PUSH_BUTTON;
		case AccessibleRole::kCheckBox: return ATK_ROLE_CHECK_BOX;
		case AccessibleRole::kComboBox: return ATK_ROLE_COMBO_BOX;
		case AccessibleRole::kMenu: return ATK_ROLE_MENU;
		case AccessibleRole::kMenuItem: return ATK_ROLE_MENU_ITEM;
		case AccessibleRole::kRadioMenuItem: return ATK_ROLE_RADIO_MENU_ITEM;
		case AccessibleRole::kList: return ATK_ROLE_LIST;
		case AccessibleRole::kListItem: return ATK_ROLE_LIST_ITEM;
		case AccessibleRole::kScrollPane: return ATK_ROLE_SCROLL_PANE;
		case AccessibleRole::kTable: return ATK_ROLE_TABLE;
		case AccessibleRole::kColumnHeader: return ATK_ROLE_COLUMN_HEADER;
		case AccessibleRole::kTableCell: return ATK_ROLE_TABLE_CELL;
		case AccessibleRole::kNone: break;
	}
	return ATK_ROLE_UNKNOWN;
}

// Each state bit and the ATK states it stands for.
struct StateMap {
	uint32 bit;
	AtkStateType first;
	// ATK_STATE_INVALID when one ATK state is enough; both loops over the table test for it.
	AtkStateType second;
};
const StateMap kStates[] = {
	{kStateEnabled, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE},
	{kStateFocusable, ATK_STATE_FOCUSABLE, ATK_STATE_INVALID},
	{kStateFocused, ATK_STATE_FOCUSED, ATK_STATE_INVALID},
	{kStateCheckable, ATK_STATE_CHECKABLE, ATK_STATE_INVALID},
	{kStateChecked, ATK_STATE_CHECKED, ATK_STATE_INVALID},
	{kStateDefault, ATK_STATE_DEFAULT, ATK_STATE_INVALID},
	{kStateShowing, ATK_STATE_SHOWING, ATK_STATE_VISIBLE},
	{kStateSelectable, ATK_STATE_SELECTABLE, ATK_STATE_INVALID},
	{kStateSelected, ATK_STATE_SELECTED, ATK_STATE_INVALID},
	{kStateActive, ATK_STATE_ACTIVE, ATK_STATE_INVALID},
	{kStateExpandable, ATK_STATE_EXPANDABLE, ATK_STATE_INVALID},
	{kStateExpanded, ATK_STATE_EXPANDED, ATK_STATE_INVALID},
	{kStateMultiselectable, ATK_STATE_MULTISELECTABLE, ATK_STATE_INVALID},
	{kStateResizable, ATK_STATE_RESIZABLE, ATK_STATE_INVALID},
};

// --- AtkObject

gint NChildren(AtkObject* object)
{
	return gint(DataOf(object)->children.size());
}

// Gives the caller a reference of its own, so the child outlives a SetChildren that drops it
// meanwhile. An index outside the list gives null.
AtkObject* RefChild(AtkObject* object, gint index)
{
	const auto& children = DataOf(object)->children;
	if (index < 0 || size_t(index) >= children.size())
		return nullptr;
	return ATK_OBJECT(g_object_ref(children[size_t(index)]));
}

AtkObject* Parent(AtkObject* object)
{
	return DataOf(object)->parent;
}

// Searches the parent's list, so the cost grows with the number of siblings. The answer is -1 for
// the root, for a child already detached, and for a new child between Create, which sets its
// parent, and the SetChildren that lists it.
gint IndexInParent(AtkObject* object)
{
	AtkObject* parent = Parent(object);
	if (parent == nullptr || DataOf(parent) == nullptr)
		return -1;
	const auto& siblings = DataOf(parent)->children;
	auto it = std::find(siblings.begin(), siblings.end(), object);
	return it == siblings.end() ? -1 : gint(it - siblings.begin());
}

// Builds a new set for each call, which the caller owns. A node with kStateEnabled and
// kStateFocused yields three ATK states: enabled, sensitive and focused.
AtkStateSet* RefStateSet(AtkObject* object)
{
	AtkStateSet* set = atk_state_set_new();
	uint32 states = DataOf(object)->values.states;
	for (const StateMap& s : kStates) {
		if ((states & s.bit) == 0)
			continue;
		atk_state_set_add_state(set, s.first);
		if (s.second != ATK_STATE_INVALID)
			atk_state_set_add_state(set, s.second);
	}
	return set;
}

void Finalize(GObject* object)
{
	Data* data = DataOf(object);
	// A child may outlive this object when someone else still holds a reference, so its back
	// pointer is cleared before the reference is given up.
	for (AtkObject* child : data->children) {
		DataOf(child)->parent = nullptr;
		g_object_unref(child);
	}
	delete data;
	reinterpret_cast<Instance*>(object)->data = nullptr;
	// Chaining up comes last, since it releases the AtkObject part and with it the instance's
	// base.
	sParentClass->finalize(object);
}

// Runs for the base type only. The table and window classes start as copies of this class and so
// inherit these functions; running it for them too would make sParentClass our own class, and
// Finalize would call itself without end.
void ClassInit(gpointer klass, gpointer)
{
	sParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
	G_OBJECT_CLASS(klass)->finalize = Finalize;
	AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
	atk->get_parent = Parent;
	atk->get_n_children = NChildren;
	atk->ref_child = RefChild;
	atk->get_index_in_parent = IndexInParent;
	atk->ref_state_set = RefStateSet;
}

// GObject runs this for instances of the derived types as well, so they need no initializer of
// their own and get exactly one Data.
void InstanceInit(GTypeInstance* instance, gpointer)
{
	reinterpret_cast<Instance*>(instance)->data = new Data();
}

// --- AtkAction: asks the window, which does it on its own thread.

gboolean DoAction(AtkAction* action, gint index)
{
	// TRUE means that the request was handed to the window, not that the action has been done.
	// Names and order of the actions are the node's, so the index means the same here as in
	// ActionName.
	Data* data = DataOf(action);
	if (index < 0 || size_t(index) >= data->values.actions.size() || sSink == nullptr)
		return FALSE;
	sSink(data->window, data->values.ViewToken(), data->values.ItemIndex(),
		data->values.actions[size_t(index)]);
	return TRUE;
}

gint NActions(AtkAction* action)
{
	return gint(DataOf(action)->values.actions.size());
}

const gchar* ActionName(AtkAction* action, gint index)
{
	const auto& actions = DataOf(action)->values.actions;
	return index >= 0 && size_t(index) < actions.size() ? actions[size_t(index)].c_str() : nullptr;
}

void ActionInit(gpointer iface, gpointer)
{
	auto* action = static_cast<AtkActionIface*>(iface);
	action->do_action = DoAction;
	action->get_n_actions = NActions;
	action->get_name = ActionName;
}

// --- AtkComponent

void Extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
	AtkCoordType coords)
{
	// The stored frame is answered as it stands unless window coordinates are asked for. With a
	// window at left 100 and a button at left 130, the window-relative x is 30.
	BRect frame = DataOf(component)->values.frame;
	if (coords == ATK_XY_WINDOW) {
		// Relative to the window the object is in: the ancestor just below the application.
		AtkObject* top = ATK_OBJECT(component);
		// Stops at the object whose parent has no parent, which is the window under the root. The
		// root itself stops at once and gets its own corner as origin.
		while (Parent(top) != nullptr && Parent(Parent(top)) != nullptr)
			top = Parent(top);
		BRect window = DataOf(top)->values.frame;
		frame.OffsetBy(-window.left, -window.top);
	}
	*x = gint(frame.left);
	*y = gint(frame.top);
	*width = gint(frame.Width() + 1);
	*height = gint(frame.Height() + 1);
}

// Passes -1 where DoAction passes the node's item index, so the request concerns the view as a
// whole, even when it was made on an item.
gboolean GrabFocus(AtkComponent* component)
{
	Data* data = DataOf(component);
	if ((data->values.states & kStateFocusable) == 0 || sSink == nullptr)
		return FALSE;
	sSink(data->window, data->values.ViewToken(), -1, "focus");
	return TRUE;
}

void ComponentInit(gpointer iface, gpointer)
{
	auto* component = static_cast<AtkComponentIface*>(iface);
	component->get_extents = Extents;
	component->grab_focus = GrabFocus;
}

// --- AtkTable: the first `columns` children are the headers, then the cells row by row.

int32 Columns(AtkTable* table)
{
	// At least 1, so that the divisions below cannot divide by zero for a table without columns.
	// NColumns reports the unclamped number.
	return std::max<int32>(DataOf(table)->values.columns, 1);
}

// With 3 columns and 9 children, 3 are headers and the other 6 make 2 rows. A last row that is
// incomplete is not counted, and fewer children than headers give 0 rather than a negative number.
gint Rows(AtkTable* table)
{
	Data* data = DataOf(table);
	int32 columns = Columns(table);
	return gint(
		std::max<int32>(0, (int32(data->children.size()) - data->values.columns) / columns));
}

// Turns a cell's place into its child index, past the headers: with 3 columns, row 1 and column 1
// give 3 + 1 * 3 + 1 = 7. Anything outside the table gives -1, which RefAt and IsRowSelected rely
// on before they touch the list.
gint IndexAt(AtkTable* table, gint row, gint column)
{
	if (row < 0 || column < 0 || column >= Columns(table) || row >= Rows(table))
		return -1;
	return gint(DataOf(table)->values.columns + row * Columns(table) + column);
}

AtkObject* RefAt(AtkTable* table, gint row, gint column)
{
	gint index = IndexAt(table, row, column);
	return index < 0 ? nullptr : RefChild(ATK_OBJECT(table), index);
}

gint NColumns(AtkTable* table)
{
	return DataOf(table)->values.columns;
}

// The inverse of IndexAt: with 3 columns, index 7 gives (7 - 3) / 3 = row 1. Headers belong to no
// row and give -1.
gint RowAtIndex(AtkTable* table, gint index)
{
	int32 columns = DataOf(table)->values.columns;
	return index < columns ? -1 : (index - columns) / Columns(table);
}

// Needs no header offset, because the headers fill exactly one row's width: with 3 columns, index
// 7 gives 7 % 3 = 1, and header 1 gives 1 as well.
gint ColumnAtIndex(AtkTable* table, gint index)
{
	return index < 0 ? -1 : index % Columns(table);
}

// Unlike RefAt, returns the header without adding a reference, as ATK expects of this call. The
// second bound covers a table whose children have not been set yet.
AtkObject* ColumnHeader(AtkTable* table, gint column)
{
	Data* data = DataOf(table);
	if (column < 0 || column >= data->values.columns || size_t(column) >= data->children.size())
		return nullptr;
	return data->children[size_t(column)];
}

const gchar* ColumnDescription(AtkTable* table, gint column)
{
	AtkObject* header = ColumnHeader(table, column);
	return header != nullptr ? atk_object_get_name(header) : nullptr;
}

// The cell in the first column speaks for its whole row.
gboolean IsRowSelected(AtkTable* table, gint row)
{
	AtkObject* cell = nullptr;
	gint index = IndexAt(table, row, 0);
	if (index >= 0)
		cell = DataOf(table)->children[size_t(index)];
	return cell != nullptr && (DataOf(cell)->values.states & kStateSelected) != 0;
}

void TableInit(gpointer iface, gpointer)
{
	auto* table = static_cast<AtkTableIface*>(iface);
	table->ref_at = RefAt;
	table->get_index_at = IndexAt;
	table->get_column_at_index = ColumnAtIndex;
	table->get_row_at_index = RowAtIndex;
	table->get_n_columns = NColumns;
	table->get_n_rows = Rows;
	table->get_column_header = ColumnHeader;
	table->get_column_description = ColumnDescription;
	table->is_row_selected = IsRowSelected;
}

// Registered at the first call and kept for the life of the process: GObject refuses a second type
// of the same name, and the static's initializer runs only once. TableType and WindowType work the
// same way.
GType ObjectType()
{
	static GType type = [] {
		GTypeInfo info{};
		info.class_size = sizeof(Class);
		info.class_init = ClassInit;
		info.instance_size = sizeof(Instance);
		info.instance_init = InstanceInit;
		GType t = g_type_register_static(ATK_TYPE_OBJECT, "BekitAccessible", &info, GTypeFlags(0));
		GInterfaceInfo action{ActionInit, nullptr, nullptr};
		g_type_add_interface_static(t, ATK_TYPE_ACTION, &action);
		GInterfaceInfo component{ComponentInit, nullptr, nullptr};
		g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
		return t;
	}();
	return type;
}

GType TableType()
{
	static GType type = [] {
		GTypeInfo info{};
		info.class_size = sizeof(Class);
		info.instance_size = sizeof(Instance);
		GType t =
			g_type_register_static(ObjectType(), "BekitAccessibleTable", &info, GTypeFlags(0));
		GInterfaceInfo table{TableInit, nullptr, nullptr};
		g_type_add_interface_static(t, ATK_TYPE_TABLE, &table);
		return t;
	}();
	return type;
}

// Frames and alerts are windows to ATK too, so that their activation is announced as a
// window's.
GType WindowType()
{
	static GType type = [] {
		GTypeInfo info{};
		info.class_size = sizeof(Class);
		info.instance_size = sizeof(Instance);
		GType t =
			g_type_register_static(ObjectType(), "BekitAccessibleWindow", &info, GTypeFlags(0));
		// The interface needs no functions from us. Having it gives the type the "activate" and
		// "deactivate" signals, which may therefore be emitted on objects of this type only.
		GInterfaceInfo window{nullptr, nullptr, nullptr};
		g_type_add_interface_static(t, ATK_TYPE_WINDOW, &window);
		return t;
	}();
	return type;
}

bool IsWindow(AccessibleRole role)
{
	return role == AccessibleRole::kFrame || role == AccessibleRole::kAlert;
}

// Copies field by field because assigning the whole node would copy its subtree too. Tells nobody;
// Update does the telling.
void SetValues(AtkObject* object, const AccessibleNode& node)
{
	Data* data = DataOf(object);
	data->values.id = node.id;
	data->values.role = node.role;
	data->values.name = node.name;
	data->values.description = node.description;
	data->values.states = node.states;
	data->values.actions = node.actions;
	data->values.frame = node.frame;
	data->values.columns = node.columns;
}

}  // namespace

void AtkAccessible::SetActionSink(AccessibilityBridge::ActionSink sink)
{
	sSink = sink;
}

AtkObject* AtkAccessible::Create(const AccessibleNode& node, AtkObject* parent, int32 window)
{
	// An object's GType cannot change later, so a node that changes to or from a table or window
	// role needs a new object. AtkBridge::Sync matches by role as well as by id for this reason.
	GType type = node.role == AccessibleRole::kTable ? TableType()
		: IsWindow(node.role)                        ? WindowType()
													 : ObjectType();
	AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
	SetValues(object, node);
	DataOf(object)->window = window;
	object->role = RoleFor(node.role);
	// The fields are set directly, so no listener hears of a name on an object that is not in the
	// tree yet. They are duplicated because AtkObject frees its own strings.
	object->name = g_strdup(node.name.c_str());
	object->description = g_strdup(node.description.c_str());
	DataOf(object)->parent = parent;
	return object;
}

// Has no parent, which is what ends the walks up the tree, and belongs to no window, hence token
// 0.
AtkObject* AtkAccessible::CreateRoot(const char* name)
{
	AccessibleNode node;
	node.role = AccessibleRole::kApplication;
	node.name = name;
	return Create(node, nullptr, 0);
}

uint64 AtkAccessible::Id(AtkObject* object)
{
	return DataOf(object)->values.id;
}

AccessibleRole AtkAccessible::Role(AtkObject* object)
{
	return DataOf(object)->values.role;
}

const std::vector<AtkObject*>& AtkAccessible::Children(AtkObject* object)
{
	return DataOf(object)->children;
}

// With [A, B, C] replaced by [A, D], listeners hear that C left index 2, then B left index 1, then
// D came at index 1. A is kept without a word. Going from the back keeps the earlier indexes valid
// while later children disappear.
void AtkAccessible::SetChildren(AtkObject* object, std::vector<AtkObject*> children)
{
	Data* data = DataOf(object);
	std::vector<AtkObject*> original;
	original.swap(data->children);
	std::unordered_set<AtkObject*> kept(children.begin(), children.end());
	std::unordered_set<AtkObject*> had(original.begin(), original.end());
	// Each removal is told while the child still stands at its index, the last first.
	std::vector<AtkObject*> current = original;
	for (size_t i = original.size(); i-- > 0;) {
		if (kept.count(original[i]) != 0)
			continue;
		// A listener that asks for the children during the signal must see the list as it is just
		// before this removal.
		data->children = current;
		g_signal_emit_by_name(object, "children-changed::remove", guint(i), original[i]);
		current.erase(current.begin() + long(i));
		DataOf(original[i])->parent = nullptr;
	}
	// The whole new list is in place before the first addition is told, so the indexes in the
	// signals are final ones.
	data->children = std::move(children);
	for (size_t i = 0; i < data->children.size(); i++) {
		DataOf(data->children[i])->parent = object;
		if (had.count(data->children[i]) == 0)
			g_signal_emit_by_name(object, "children-changed::add", guint(i), data->children[i]);
	}
	// The old list's references go last, so removed children are still alive while their removal
	// is signalled. A kept child has one reference in each list and survives.
	for (AtkObject* child : original)
		g_object_unref(child);
}

// The old states and the comparisons are taken before SetValues overwrites them, and the signals
// come after it, so that a listener which asks back gets the new values.
void AtkAccessible::Update(AtkObject* object, const AccessibleNode& node)
{
	Data* data = DataOf(object);
	uint32 before = data->values.states;
	bool renamed = data->values.name != node.name;
	bool described = data->values.description != node.description;
	SetValues(object, node);
	if (renamed)
		atk_object_set_name(object, node.name.c_str());
	if (described)
		atk_object_set_description(object, node.description.c_str());
	// Only bits that differ are told. Going from enabled and focused to enabled leaves just the
	// focused bit, which is announced as switched off.
	uint32 changed = before ^ node.states;
	if (IsWindow(node.role) && (changed & kStateActive) != 0)
		g_signal_emit_by_name(object,
			(node.states & kStateActive) != 0 ? "activate" : "deactivate");
	for (const StateMap& s : kStates) {
		if ((changed & s.bit) == 0)
			continue;
		gboolean on = (node.states & s.bit) != 0;
		atk_object_notify_state_change(object, s.first, on);
		if (s.second != ATK_STATE_INVALID)
			atk_object_notify_state_change(object, s.second, on);
	}
}

}  // namespace bekit

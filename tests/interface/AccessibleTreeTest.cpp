// What a window tells assistive technology, read from its snapshot on the headless display:
// roles, names and states of the kit's controls, the scrolled column as a list of checkable
// items, the menu field with its menu, the focus; and an action coming back as a message.
#include "KitFixture.h"

#include <Button.h>
#include <CheckBox.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <AccessibleNode.h>

#include "AccessibleTree.h"

#include <UiTest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace bekit::uitest;
using bekit::AccessibleNode;
using bekit::AccessibleRole;

namespace {

// Checks the tree of accessible nodes a window yields and the way back from a node's action to its
// control. The fixture builds one window with a scrolled column of seven check boxes and a strip
// of buttons, a check box and a menu field. Each test takes a snapshot under the window's lock and
// searches it by role and name. A search returns a pointer into that snapshot, so nodes are looked
// up again whenever the tree is assigned anew. Keys and posted messages take effect on the
// window's thread, so Idle comes before the snapshot meant to show their result.
const AccessibleNode* Find(const AccessibleNode& node,
	const std::function<bool(const AccessibleNode&)>& match)
{
	// The node is tried before its children, so of several matches the outermost wins, and among
	// siblings the first.
	if (match(node))
		return &node;
	for (const AccessibleNode& child : node.children) {
		if (const AccessibleNode* found = Find(child, match))
			return found;
	}
	return nullptr;
}

// Role and name must both match exactly; null when no node does, which is why the tests assert on
// the result before they use it.
const AccessibleNode* Named(const AccessibleNode& tree, AccessibleRole role,
	const std::string& name)
{
	return Find(tree, [&](const AccessibleNode& n) { return n.role == role && n.name == name; });
}

class AccessibleTreeTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 339), "Tree"));
		BView* column = new BView(BRect(0, 0, 150, 99), "genres", B_FOLLOW_ALL, B_NAVIGABLE);
		const char* genres[] = {"Blues", "Jazz", "Rock", "Soul", "Techno", "Punk", "Pop"};
		// Each box's message code is its index, so a tick on Rock arrives as code 2. The boxes are
		// 20 apart, and the last one ends at 20 * 6 + 20 = 140, below the column's first height of
		// 99.
		for (int k = 0; k < 7; k++)
			column->AddChild(new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "genre", genres[k],
				new BMessage(uint32(k))));
		BView* strip = new BView(BRect(0, 110, 199, 239), "buttons", B_FOLLOW_NONE, B_NAVIGABLE);
		fPlay = new BButton(BRect(135, 25, 185, 45), "play", "Play", new BMessage('play'));
		BButton* list =
			new BButton(BRect(63, 25, 123, 45), "playlist", "Playlist", new BMessage('list'));
		BMenu* menu = new BMenu("PlayerMenu");
		menu->SetLabelFromMarked(true);
		menu->AddItem(new BMenuItem("CL-Amp", new BMessage('clmp')));
		menu->AddItem(new BMenuItem("SoundPlay", new BMessage('sdpl')));
		// With the label taken from the marked item, this makes the field show SoundPlay, although
		// its own label is empty.
		menu->ItemAt(1)->SetMarked(true);
		BMenuField* field = new BMenuField(BRect(50, 2, 130, 22), "PlayerField", "", menu);
		strip->AddChild(new BCheckBox(BRect(10, 2, 40, 17), "tick", "*", new BMessage('invt')));
		strip->AddChild(list);
		strip->AddChild(fPlay);
		strip->AddChild(field);
		// The scroll view takes the column as its child, so only the scroll view is added to the
		// window.
		Add(new BScrollView("scroll-view", column, B_FOLLOW_NONE, 0, false, true, B_FANCY_BORDER));
		Add(strip);
		fWindow->Lock();
		// Grown after the scroll view has been sized around it, the column now holds all seven
		// boxes and is taller than the part that shows. The window is already open, hence the
		// lock.
		column->ResizeTo(150, 140);
		fWindow->SetDefaultButton(fPlay);
		list->SetEnabled(false);
		fWindow->Unlock();
	}

	AccessibleNode Snapshot(uint64* focused)
	{
		// The lock keeps the window's thread from changing views during the walk. The tree is
		// returned by value, so callers read it without the lock.
		fWindow->Lock();
		AccessibleNode tree = bekit::AccessibleTree::Of(fWindow, focused);
		fWindow->Unlock();
		return tree;
	}

	// Belongs to the window once the strip is added, so the fixture does not delete it.
	BButton* fPlay = nullptr;
};

TEST_F(AccessibleTreeTest, ControlsHaveTheirRolesNamesAndStates)
{
	// The keys enter the column, move to the second box and tick it: Jazz ends up focused and
	// checked, Blues stays unchecked.
	ASSERT_TRUE(PressKey(fWindow, B_TAB));
	ASSERT_TRUE(PressKey(fWindow, B_DOWN_ARROW));
	ASSERT_TRUE(PressKey(fWindow, B_SPACE));
	Idle();
	uint64 focused = 0;
	AccessibleNode tree = Snapshot(&focused);
	EXPECT_EQ(tree.role, AccessibleRole::kFrame);
	EXPECT_EQ(tree.name, "Tree");

	const AccessibleNode* list =
		Find(tree, [](const AccessibleNode& n) { return n.role == AccessibleRole::kList; });
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->name, "genres");
	EXPECT_FALSE(list->states & bekit::kStateFocusable)
		<< "Tab enters the column at a box, not the column";
	ASSERT_EQ(list->children.size(), 7u);
	const AccessibleNode& jazz = list->children[1];
	EXPECT_EQ(jazz.role, AccessibleRole::kListItem);
	EXPECT_EQ(jazz.name, "Jazz");
	const uint32 ticked =
		bekit::kStateCheckable | bekit::kStateChecked | bekit::kStateFocused | bekit::kStateEnabled;
	// Comparing with the whole mask demands all four bits; a plain test of the AND would pass with
	// just one of them set.
	EXPECT_EQ(jazz.states & ticked, ticked);
	EXPECT_EQ(focused, jazz.id);
	EXPECT_EQ(jazz.actions, (std::vector<std::string>{"toggle"}));
	EXPECT_FALSE(list->children[0].states & bekit::kStateChecked);

	// Outside a scrolled column a box is a check box; buttons say whether they are the
	// default and whether they are enabled.
	const AccessibleNode* tick = Named(tree, AccessibleRole::kCheckBox, "*");
	ASSERT_NE(tick, nullptr);
	const AccessibleNode* play = Named(tree, AccessibleRole::kPushButton, "Play");
	ASSERT_NE(play, nullptr);
	EXPECT_TRUE(play->states & bekit::kStateDefault);
	EXPECT_TRUE(play->states & bekit::kStateEnabled);
	EXPECT_EQ(play->actions, (std::vector<std::string>{"press"}));
	const AccessibleNode* playlist = Named(tree, AccessibleRole::kPushButton, "Playlist");
	ASSERT_NE(playlist, nullptr);
	// Here the AND must be zero, so none of the three states may be set on the disabled button.
	EXPECT_FALSE(
		playlist->states & (bekit::kStateEnabled | bekit::kStateFocusable | bekit::kStateDefault));

	// The menu field is named by what it shows; its menu lists the items, the marked one checked.
	const AccessibleNode* field =
		Find(tree, [](const AccessibleNode& n) { return n.role == AccessibleRole::kComboBox; });
	ASSERT_NE(field, nullptr);
	EXPECT_EQ(field->name, "SoundPlay");
	ASSERT_EQ(field->children.size(), 1u);
	const AccessibleNode& menu = field->children[0];
	EXPECT_EQ(menu.role, AccessibleRole::kMenu);
	ASSERT_EQ(menu.children.size(), 2u);
	EXPECT_EQ(menu.children[0].role, AccessibleRole::kRadioMenuItem);
	EXPECT_FALSE(menu.children[0].states & bekit::kStateChecked);
	EXPECT_TRUE(menu.children[1].states & bekit::kStateChecked);

	// Every id is different: assistive technology tells the objects apart by them.
	std::vector<uint64> ids;
	// A std::function rather than auto, because the lambda calls itself by name to go down the
	// tree.
	std::function<void(const AccessibleNode&)> collect = [&](const AccessibleNode& n) {
		ids.push_back(n.id);
		for (const AccessibleNode& c : n.children)
			collect(c);
	};
	collect(tree);
	// Sorting brings equal ids next to each other, so adjacent_find reaches the end only if there
	// is no duplicate.
	std::sort(ids.begin(), ids.end());
	EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(AccessibleTreeTest, AnActionOnAnItemOrAControlIsDoneOnTheWindowsThread)
{
	uint64 focused = 0;
	AccessibleNode tree = Snapshot(&focused);
	const AccessibleNode* cl = Named(tree, AccessibleRole::kRadioMenuItem, "CL-Amp");
	const AccessibleNode* rock = Named(tree, AccessibleRole::kListItem, "Rock");
	ASSERT_NE(cl, nullptr);
	ASSERT_NE(rock, nullptr);
	// Both nodes go through the same message: the view token and the item index say what is meant,
	// and the action is the first one the node itself offers. The values are copied out of the
	// snapshot before it is replaced below.
	for (const AccessibleNode* node : {cl, rock}) {
		BMessage action(bekit::kMsgAccessibleAction);
		action.AddInt32("view", node->ViewToken());
		action.AddInt32("item", node->ItemIndex());
		action.AddString("action", node->actions[0].c_str());
		fWindow->PostMessage(&action);
	}
	Idle();
	// The codes come in the order posted: CL-Amp's own message, then 2, the index Rock's box was
	// given in SetUp.
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'clmp', 2}));
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "CL-Amp");
	// This assignment ends the life of the nodes cl and rock point to, so Rock is searched for
	// again.
	tree = Snapshot(&focused);
	rock = Named(tree, AccessibleRole::kListItem, "Rock");
	ASSERT_NE(rock, nullptr);
	EXPECT_TRUE(rock->states & bekit::kStateChecked);
}

// While the menu is open the highlighted item has the focus, so a screen reader reads each
// player as the arrows reach it; closed, the focus is the field's again.
TEST_F(AccessibleTreeTest, AnOpenMenuGivesItsHighlightedItemTheFocus)
{
	fWindow->Lock();
	fWindow->FindView("PlayerField")->MakeFocus(true);
	fWindow->Unlock();
	ASSERT_TRUE(PressKey(fWindow, B_SPACE));
	// SoundPlay, the second of two items, is the marked one; one step up lands on CL-Amp, item 0.
	ASSERT_TRUE(PressKey(fWindow, B_UP_ARROW));
	Idle();
	uint64 focused = 0;
	AccessibleNode tree = Snapshot(&focused);
	const AccessibleNode* field =
		Find(tree, [](const AccessibleNode& n) { return n.role == AccessibleRole::kComboBox; });
	ASSERT_NE(field, nullptr);
	EXPECT_TRUE(field->states & bekit::kStateExpanded);
	// A reference into the open menu's snapshot, good only until tree is assigned again after
	// Escape.
	const AccessibleNode& cl = field->children[0].children[0];
	EXPECT_EQ(cl.name, "CL-Amp");
	EXPECT_TRUE(cl.states & bekit::kStateFocused);
	EXPECT_EQ(focused, cl.id);

	ASSERT_TRUE(PressKey(fWindow, B_ESCAPE));
	Idle();
	tree = Snapshot(&focused);
	// The old field pointer went with the previous snapshot; the id compared below must come from
	// the new one.
	field = Find(tree, [](const AccessibleNode& n) { return n.role == AccessibleRole::kComboBox; });
	EXPECT_FALSE(field->states & bekit::kStateExpanded);
	EXPECT_EQ(focused, field->id);
}

}  // namespace

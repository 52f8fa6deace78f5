// A pop-up menu field driven by mouse and keyboard through the headless display.
#include "KitFixture.h"

#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>

#include <AppDefs.h>
#include <UiTest.h>

#include "KitInspector.h"
#include "MenuShortcuts.h"

#include <string>

using namespace bekit::uitest;

namespace {

// Opens, steers and closes a pop-up menu through its field, and checks which item ends up marked,
// what label the field shows and which message reaches the window. SetUp fills the menu with four
// items, each with its own message code. Mark, Marked, IsOpen and Highlight take the window's lock
// themselves, so tests call them between input steps, after Idle has let the window catch up.
class MenuFieldTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 199)));
		fMenu = new BMenu("PlayerMenu", B_ITEMS_IN_COLUMN);
		fMenu->SetLabelFromMarked(true);
		fField = new BMenuField(BRect(50, 2, 130, 22), "PlayerField", "", fMenu);
		fField->SetDivider(0);
		const char* labels[] = {"CL-Amp", "MediaPlayer", "SoundPlay", "SoundRecorder"};
		const uint32 codes[] = {'clmp', 'mdpl', 'sdpl', 'sdrc'};
		for (int i = 0; i < 4; i++)
			fMenu->AddItem(new BMenuItem(labels[i], new BMessage(codes[i])));
		Add(fField);
	}

	// A negative index changes nothing, so it does not clear an existing mark.
	void Mark(int32 index)
	{
		fWindow->Lock();
		if (index >= 0)
			fMenu->ItemAt(index)->SetMarked(true);
		fWindow->Unlock();
	}

	// Marked items, in menu order.
	std::vector<int32> Marked()
	{
		std::vector<int32> marked;
		fWindow->Lock();
		for (int32 i = 0; i < fMenu->CountItems(); i++) {
			if (fMenu->ItemAt(i)->IsMarked())
				marked.push_back(i);
		}
		fWindow->Unlock();
		return marked;
	}

	bool IsOpen()
	{
		fWindow->Lock();
		// Compares with this menu, so some other open pop-up would not count.
		bool open = bekit::KitInspector::OpenedPopup(fWindow) == fMenu;
		fWindow->Unlock();
		return open;
	}

	int32 Highlight()
	{
		fWindow->Lock();
		int32 h = bekit::KitInspector::Highlight(fMenu);
		fWindow->Unlock();
		return h;
	}

	BMenu* fMenu = nullptr;
	BMenuField* fField = nullptr;
};

TEST_F(MenuFieldTest, ArrowsAndEnterChooseMarkTheItemAndLabelTheFieldFirst)
{
	Mark(2);
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "SoundPlay");
	std::string labelWhenArrived;
	fWindow->onMessage = [&](BMessage*) {
		labelWhenArrived = bekit::KitInspector::ShownLabel(fField);
	};
	ASSERT_TRUE(Click(fWindow, "PlayerField"));
	Idle();
	ASSERT_TRUE(IsOpen());
	EXPECT_EQ(Highlight(), 2);  // the marked item
	ASSERT_TRUE(PressKey(fWindow, B_DOWN_ARROW));
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	Idle();
	EXPECT_FALSE(IsOpen());
	EXPECT_EQ(Marked(), (std::vector<int32>{3}));
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "SoundRecorder");
	ASSERT_EQ(fWindow->Messages().size(), 1u);
	EXPECT_TRUE(fWindow->Messages()[0].message.bekit_Equals(BMessage('sdrc')));
	EXPECT_EQ(labelWhenArrived, "SoundRecorder");
}

TEST_F(MenuFieldTest, EscapeAndAClickOutsideCloseWithoutAChoice)
{
	Mark(1);
	ASSERT_TRUE(Click(fWindow, "PlayerField"));
	// Moves the highlight off the marked item first, so that Escape has a change to discard; item
	// 1 must still be marked at the end.
	ASSERT_TRUE(PressKey(fWindow, B_UP_ARROW));
	ASSERT_TRUE(PressKey(fWindow, B_ESCAPE));
	Idle();
	EXPECT_FALSE(IsOpen());
	ASSERT_TRUE(Click(fWindow, "PlayerField"));
	Idle();
	ASSERT_TRUE(IsOpen());
	// The field ends at x = 130 and the window is 200 wide, so this point is inside the window but
	// right of the field.
	ASSERT_TRUE(ClickAt(fWindow, BPoint(170, 10)));
	Idle();
	EXPECT_FALSE(IsOpen());
	EXPECT_TRUE(fWindow->Messages().empty());
	EXPECT_EQ(Marked(), (std::vector<int32>{1}));
}

TEST_F(MenuFieldTest, WithNothingMarkedTheFieldIsBlankAndAMouseChoiceWorks)
{
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "");
	ASSERT_TRUE(Click(fWindow, "PlayerField"));
	Idle();
	ASSERT_TRUE(IsOpen());
	EXPECT_EQ(Highlight(), 0);  // the first item when none is marked
	// The pop-up lies below the field, partly outside the window: aim in screen terms.
	fWindow->Lock();
	BRect item = bekit::KitInspector::ItemFrame(fMenu, 1);
	// Subtracting the window's corner turns the pop-up's screen origin into window coordinates.
	// For a pop-up at (150, 122) and a window at (100, 100) the offset is (50, 22), to which the
	// centre of item 1 is added.
	BPoint target = bekit::KitInspector::PopupScreenOrigin(fWindow) - fWindow->Frame().LeftTop()
		+ BPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2);
	fWindow->Unlock();
	ASSERT_TRUE(ClickAt(fWindow, target));
	Idle();
	EXPECT_FALSE(IsOpen());
	EXPECT_EQ(Marked(), (std::vector<int32>{1}));
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'mdpl'}));
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "MediaPlayer");
}

}  // namespace

TEST_F(MenuFieldTest, EveryLabelEndsBeforeTheArrow)
{
	// From just before the arrow to the face's right edge: the same with any label as with none.
	BRect arrow(113, 4, 126, 18);
	std::vector<uint32> blank = Pixels(fWindow, arrow);
	// Without pixels the comparisons below would prove nothing, since two empty vectors are equal.
	ASSERT_FALSE(blank.empty());
	for (int32 index = 0; index < 4; index++) {
		Mark(index);
		EXPECT_EQ(blank, Pixels(fWindow, arrow)) << "label " << index << " runs under the arrow";
	}
}

// A shortcut chooses its item from anywhere in the window, by Command (Alt) or Control, and
// the menu shows it the Linux way; keys that are no item's go to the focused view as the
// standard editing commands.
TEST_F(MenuFieldTest, ShortcutsChooseTheirItemAndAreShownBesideIt)
{
	fWindow->Lock();
	fMenu->AddItem(new BMenuItem("Other", new BMessage('othr'), 'O', B_SHIFT_KEY));
	delete fMenu->RemoveItem(int32(0));
	fWindow->Unlock();
	Mark(0);
	ASSERT_TRUE(PressKey(fWindow, 'o', B_CONTROL_KEY));
	Idle();
	EXPECT_EQ(Marked(), (std::vector<int32>{3}));
	EXPECT_EQ(MenuFieldLabel(fWindow, "PlayerField"), "Other");
	ASSERT_TRUE(PressKey(fWindow, 'o', B_COMMAND_KEY));
	ASSERT_TRUE(PressKey(fWindow, 'o'));  // no modifier: not a shortcut
	ASSERT_TRUE(PressKey(fWindow, 'c', B_CONTROL_KEY));
	Idle();
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'othr', 'othr', B_COPY}));
	EXPECT_EQ(bekit::MenuShortcuts::Label('O', B_SHIFT_KEY), "Ctrl+Shift+O");

	// Drawn: the open menu is wide enough for the label and its shortcut.
	ASSERT_TRUE(Click(fWindow, "PlayerField"));
	Idle();
	ASSERT_TRUE(IsOpen());
	fWindow->Lock();
	float room = fMenu->Bounds().Width();
	float needed = fMenu->StringWidth("Other") + fMenu->StringWidth("Ctrl+Shift+O");
	fWindow->Unlock();
	EXPECT_GT(room, needed + 16);
}

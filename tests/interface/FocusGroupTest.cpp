// A scrolled column of check boxes driven from the keyboard alone through the headless
// display: one Tab stop, arrows and the paging keys inside it, the focused box in view.
#include "KitFixture.h"

#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <ScrollBar.h>
#include <ScrollView.h>

#include <UiTest.h>

#include <string>

using namespace bekit::uitest;

namespace {

const int kRows = 30;

class FocusGroupTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 339)));
		// 200 high inside the scroll view: ten rows show, the list is 600 high.
		fColumn = new BView(BRect(0, 0, 150, 199), "column", B_FOLLOW_ALL, B_NAVIGABLE);
		for (int k = 0; k < kRows; k++) {
			fBoxes[k] = new BCheckBox(BRect(10, 20 * k, 110, 20 * k + 20), "row",
				("Genre " + std::to_string(k)).c_str(), new BMessage(uint32(k)));
			fColumn->AddChild(fBoxes[k]);
		}
		BView* before = new BButton(BRect(0, 0, 60, 20), "before", "Before", new BMessage('befo'));
		fAfter = new BButton(BRect(70, 0, 130, 20), "after", "After", new BMessage('aftr'));
		BView* strip = new BView(BRect(0, 210, 199, 239), "strip", B_FOLLOW_NONE, B_NAVIGABLE);
		strip->AddChild(before);
		strip->AddChild(fAfter);
		BScrollView* scroll = new BScrollView("scroll", fColumn, B_FOLLOW_NONE, 0, false, true);
		Add(scroll);
		Add(strip);
		fWindow->Lock();
		fBar = fColumn->ScrollBar(B_VERTICAL);
		fBar->SetRange(0, kRows * 20 - 200);
		fBar->SetProportion(200.0f / (kRows * 20));
		fBar->SetSteps(10, 200);
		fColumn->ResizeTo(150, kRows * 20);
		fWindow->Unlock();
	}

	BView* Focus()
	{
		fWindow->Lock();
		BView* f = fWindow->CurrentFocus();
		fWindow->Unlock();
		return f;
	}

	float Scrolled()
	{
		fWindow->Lock();
		float value = fBar->Value();
		fWindow->Unlock();
		return value;
	}

	void Press(int32 key, uint32 modifiers = 0)
	{
		ASSERT_TRUE(PressKey(fWindow, key, modifiers));
		Idle();
	}

	BView* fColumn = nullptr;
	BCheckBox* fBoxes[kRows] = {};
	BButton* fAfter = nullptr;
	BScrollBar* fBar = nullptr;
};

TEST_F(FocusGroupTest, TheColumnIsOneTabStopAndTheKeysMoveWithinItKeepingTheFocusInView)
{
	// Tab: the column (not the view holding it) at its first box, then the two buttons.
	Press(B_TAB);
	EXPECT_EQ(Focus(), fBoxes[0]);
	Press(B_TAB);
	EXPECT_NE(Focus(), fBoxes[1]);
	EXPECT_STREQ(Focus()->Name(), "before");
	Press(B_TAB, B_SHIFT_KEY);
	EXPECT_EQ(Focus(), fBoxes[0]);

	struct Step {
		int32 key;
		int focused;
		float scrolled;  // what the bar shows afterwards: the focused row in view
	};
	const Step steps[] = {
		{B_DOWN_ARROW, 1, 0}, {B_END, 29, 400}, {B_UP_ARROW, 28, 400},
		{B_PAGE_UP, 19, 380},    // ten rows show: the row a page above comes in at the top
		{B_PAGE_DOWN, 28, 380},  // and the row a page below is already in view
		{B_HOME, 0, 0}, {B_UP_ARROW, 0, 0},           // the ends hold
		{B_PAGE_DOWN, 9, 0}, {B_DOWN_ARROW, 10, 20},  // one row past the fold scrolls by one row
	};
	for (const Step& step : steps) {
		Press(step.key);
		EXPECT_EQ(Focus(), fBoxes[step.focused]) << "after key " << step.key;
		EXPECT_EQ(Scrolled(), step.scrolled) << "after key " << step.key;
	}

	// Space ticks the focused box alone; Tab away and back enters where the focus was.
	Press(B_SPACE);
	EXPECT_EQ(ControlValue(fWindow, "row"), 0);  // the first box named "row" is row 0
	fWindow->Lock();
	EXPECT_EQ(fBoxes[10]->Value(), 1);
	fWindow->Unlock();
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{10}));
	Press(B_TAB);
	Press(B_TAB);
	EXPECT_EQ(Focus(), fAfter);
	Press(B_TAB);
	EXPECT_EQ(Focus(), fBoxes[10]);

	// A box that takes the focus by other means comes into view too.
	fWindow->Lock();
	fBoxes[25]->MakeFocus(true);
	fWindow->Unlock();
	EXPECT_EQ(Scrolled(), 320);
}

}  // namespace

// Check boxes and buttons driven by real input events through the headless display.
#include "KitFixture.h"

#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>

#include <UiTest.h>

using namespace bekit::uitest;

namespace {

// A window with a check box, two buttons and a plain view, rebuilt for each test. The order of the
// Add() calls matters: Tab follows it, and the plain view sits between the box and the buttons so
// that a Tab has to pass over it.
class ControlsTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 199)));
		BMessage* boxMessage = new BMessage('box1');
		boxMessage->AddInt32("row", 3);
		fBox = new BCheckBox(BRect(10, 10, 110, 30), "box", "Rock", boxMessage);
		fButton = new BButton(BRect(10, 40, 80, 60), "button", "Play", new BMessage('play'));
		fOther = new BButton(BRect(90, 40, 160, 60), "other", "Query", new BMessage('quer'));
		// Flags of 0 leave out B_NAVIGABLE, so Tab must not stop here.
		fPlain = new BView(BRect(10, 70, 50, 90), "plain", B_FOLLOW_NONE, 0);
		Add(fBox);
		Add(fPlain);
		Add(fButton);
		Add(fOther);
	}

	BCheckBox* fBox = nullptr;
	BButton* fButton = nullptr;
	BButton* fOther = nullptr;
	BView* fPlain = nullptr;
};

TEST_F(ControlsTest, CheckBoxClickTogglesBeforeItsUnchangedMessageArrives)
{
	std::vector<int32> seen;
	// Runs on the window's thread as the message arrives, so it catches the value the box has at
	// that moment. The list is read only after Idle().
	fWindow->onMessage = [&](BMessage*) { seen.push_back(fBox->Value()); };
	ASSERT_TRUE(Click(fWindow, "box"));
	Idle();
	ASSERT_TRUE(Click(fWindow, "box"));
	Idle();
	// The first click turns the box on and the second off; a message sent before the toggle would
	// give 0, 1.
	EXPECT_EQ(seen, (std::vector<int32>{1, 0}));
	std::vector<Recorded> got = fWindow->Messages();
	ASSERT_EQ(got.size(), 2u);
	// Invoke sends a copy of the control's message and adds nothing to it.
	BMessage expected('box1');
	expected.AddInt32("row", 3);
	EXPECT_TRUE(got[0].message.bekit_Equals(expected));
	EXPECT_EQ(ControlValue(fWindow, "box"), 0);
}

TEST_F(ControlsTest, SpaceTogglesTheFocusedBoxAndTabMovesFocusAmongNavigableViews)
{
	// Reads the focus under the window's lock, since the window's thread changes it.
	auto focus = [&]() {
		fWindow->Lock();
		BView* f = fWindow->CurrentFocus();
		fWindow->Unlock();
		return f;
	};
	ASSERT_TRUE(PressKey(fWindow, B_TAB));
	Idle();
	EXPECT_EQ(focus(), fBox);
	ASSERT_TRUE(PressKey(fWindow, B_SPACE));
	Idle();
	EXPECT_EQ(ControlValue(fWindow, "box"), 1);
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'box1'}));

	// The plain view is not navigable; a disabled control is skipped.
	fWindow->Lock();
	// With this button disabled and the plain view not navigable, the next stop after the box is
	// fOther.
	fButton->SetEnabled(false);
	fWindow->Unlock();
	ASSERT_TRUE(PressKey(fWindow, B_TAB));
	Idle();
	EXPECT_EQ(focus(), fOther);
	ASSERT_TRUE(PressKey(fWindow, B_TAB, B_SHIFT_KEY));
	Idle();
	EXPECT_EQ(focus(), fBox);
}

TEST_F(ControlsTest, ButtonInvokesOnReleaseInsideAndEnterPressesTheDefault)
{
	ASSERT_TRUE(Click(fWindow, "button"));
	Idle();
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'play'}));

	// Pressed, dragged off and released outside: no message.
	ASSERT_TRUE(MouseDown(fWindow, BPoint(40, 50)));
	// The button covers y 40 to 60, so the release at 120 is well outside it.
	ASSERT_TRUE(MouseMove(fWindow, BPoint(40, 120)));
	ASSERT_TRUE(MouseUp(fWindow, BPoint(40, 120)));
	Idle();
	EXPECT_EQ(fWindow->Codes().size(), 1u);

	fWindow->Lock();
	fWindow->SetDefaultButton(fOther);
	EXPECT_TRUE(fOther->IsDefault());
	// Only one button is the default at a time: choosing another must clear the flag on the
	// previous one.
	fWindow->SetDefaultButton(fButton);
	EXPECT_FALSE(fOther->IsDefault());
	fWindow->Unlock();
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	Idle();
	// The second 'play' comes from Enter; the drag added none.
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'play', 'play'}));
}

// Disables the box and the button, and makes the button the default so that Enter is tried on it
// too. Both clicks and Enter must do nothing; Tab then lands on fOther, whose 'quer' on Space
// shows that the keys were delivered.
TEST_F(ControlsTest, DisabledControlsIgnoreEveryKindOfInput)
{
	fWindow->Lock();
	fBox->SetEnabled(false);
	fButton->SetEnabled(false);
	fWindow->SetDefaultButton(fButton);
	fWindow->Unlock();
	ASSERT_TRUE(Click(fWindow, "box"));
	ASSERT_TRUE(Click(fWindow, "button"));
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	ASSERT_TRUE(PressKey(fWindow, B_TAB));
	ASSERT_TRUE(PressKey(fWindow, B_SPACE));
	Idle();
	// Tab skipped both disabled controls: only the enabled button took the Space.
	EXPECT_EQ(fWindow->Codes(), (std::vector<uint32>{'quer'}));
	EXPECT_EQ(ControlValue(fWindow, "box"), 0);
	EXPECT_FALSE(ControlEnabled(fWindow, "box"));

	// Enabled again, the same click works.
	fWindow->Lock();
	fBox->SetEnabled(true);
	fWindow->Unlock();
	ASSERT_TRUE(Click(fWindow, "box"));
	Idle();
	EXPECT_EQ(ControlValue(fWindow, "box"), 1);
}

}  // namespace

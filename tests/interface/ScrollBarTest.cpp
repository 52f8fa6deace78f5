// Scroll bars: clamping and the degenerate settings, then arrows, paging and the thumb
// through real input on a scroll view.
#include "KitFixture.h"

#include <ScrollBar.h>
#include <ScrollView.h>

#include "KitInspector.h"

#include <UiTest.h>

#include <cmath>
#include <limits>

using namespace bekit::uitest;

namespace {

// What 0.0 / 0.0 gives, as when a proportion is worked out for a list with no height.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of settings; `expected` is both the bar's value and the top of the target's bounds after
// scrolling.
struct BarCase {
	const char* what;
	float min, max, proportion, value;
	float expected;
	bool thumb;
};

TEST(ScrollBarSettings, ValuesAreClampedAndDegenerateSettingsShowNoThumb)
{
	const BarCase cases[] = {
		{"inside", 0, 180, 0.7f, 100, 100, true},
		{"above the maximum", 0, 180, 0.7f, 500, 180, true},
		{"below the minimum", 0, 180, 0.7f, -5, 0, true},
		{"maximum below minimum", 0, -20, 1.05f, 50, 0, false},
		{"proportion above 1", 0, 180, 1.5f, 50, 50, false},
		{"proportion not a number", 0, 180, kNaN, 50, 50, false},
		{"empty list", 0, -420, kNaN, 30, 0, false},
		{"value not a number", 0, 180, 0.5f, kNaN, 0, true},
	};
	for (const BarCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Declared before the bar, so it is destroyed after the bar that points to it.
		BView target(BRect(0, 0, 99, 599), "target", B_FOLLOW_ALL, 0);
		BScrollBar bar(BRect(0, 0, 14, 199), "bar", &target, 0, 100, B_VERTICAL);
		// The range comes before the value, which is clamped to the range in force: set first, 500
		// would stop at the constructor's 100 instead of 180.
		bar.SetRange(c.min, c.max);
		bar.SetProportion(c.proportion);
		bar.SetSteps(10, 40);
		bar.SetValue(c.value);
		EXPECT_EQ(bar.Value(), c.expected);
		EXPECT_EQ(bekit::KitInspector::HasThumb(&bar), c.thumb);
		EXPECT_EQ(target.Bounds().top, c.expected);
		float lo = 0, hi = 0;
		bar.GetRange(&lo, &hi);
		// The range reads back as it was set, even with the maximum below the minimum; there the
		// value rests at 0.
		EXPECT_EQ(lo, c.min);
		EXPECT_EQ(hi, c.max);
		// A narrower range pulls the value (and the target) back in.
		bar.SetRange(0, 10);
		// A value of 100 becomes 10, while one already at 0 stays.
		EXPECT_EQ(bar.Value(), std::min(c.expected, 10.0f));
		EXPECT_EQ(target.Bounds().top, bar.Value());
	}
}

class ScrollInputTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 299)));
		fTarget = new BView(BRect(0, 0, 150, 399), "list", B_FOLLOW_ALL, B_WILL_DRAW);
		fView = new BScrollView("scroll", fTarget, B_FOLLOW_ALL, 0, false, true, B_FANCY_BORDER);
		Add(fView);
		fWindow->Lock();
		fTarget->ResizeTo(150, 399);
		fBar = fTarget->ScrollBar(B_VERTICAL);
		// The input tests count on these numbers: an arrow moves 10, a click in the track 50, and
		// 200 is the end.
		fBar->SetRange(0, 200);
		fBar->SetProportion(0.5f);
		fBar->SetSteps(10, 50);
		fWindow->Unlock();
	}

	BPoint InWindow(BPoint barPoint)
	{
		fWindow->Lock();
		BPoint p = fBar->ConvertToWindow(barPoint);
		fWindow->Unlock();
		return p;
	}

	float Value()
	{
		fWindow->Lock();
		float v = fBar->Value();
		// Every reading also checks that the target has scrolled along with the bar.
		EXPECT_EQ(fTarget->Bounds().top, v);
		fWindow->Unlock();
		return v;
	}

	BView* fTarget = nullptr;
	BScrollView* fView = nullptr;
	BScrollBar* fBar = nullptr;
};

TEST_F(ScrollInputTest, TheScrollViewPlacesTargetAndBarInsideItsBorder)
{
	fWindow->Lock();
	// The border is 2 wide and lies around the target, which keeps its place in the window: the
	// right edge is 150 + 2 plus the bar's width, the bottom 399 + 2. Inside the view the target
	// spans 2 to 152, so the bar starts at 153.
	EXPECT_EQ(fView->Frame(), BRect(-2, -2, 152 + B_V_SCROLL_BAR_WIDTH, 401));
	EXPECT_EQ(fTarget->Frame().LeftTop(), BPoint(2, 2));
	EXPECT_EQ(fBar->Frame(), BRect(153, 2, 152 + B_V_SCROLL_BAR_WIDTH, 401));
	EXPECT_EQ(fView->ScrollBar(B_VERTICAL), fBar);
	EXPECT_EQ(fView->ScrollBar(B_HORIZONTAL), nullptr);
	fWindow->Unlock();
}

TEST_F(ScrollInputTest, ArrowsStepTheTrackPagesAndTheThumbDrags)
{
	fWindow->Lock();
	// Make the visible part of the bar small enough to click both arrows.
	fWindow->ResizeTo(199, 199);
	fView->ResizeTo(fView->Frame().Width(), 199);
	fWindow->Unlock();
	Idle();
	// Measured after the resize has settled, since the click points below depend on the bar's new
	// length.
	fWindow->Lock();
	BRect b = fBar->Bounds();
	BRect track = bekit::KitInspector::TrackFrame(fBar);
	fWindow->Unlock();
	BPoint down = InWindow(BPoint(7, b.bottom - 3));
	BPoint up = InWindow(BPoint(7, b.top + 3));

	ASSERT_TRUE(ClickAt(fWindow, down));
	Idle();
	EXPECT_EQ(Value(), 10);
	ASSERT_TRUE(ClickAt(fWindow, up));
	ASSERT_TRUE(ClickAt(fWindow, up));  // already at the top: clamped
	Idle();
	EXPECT_EQ(Value(), 0);
	// Just above the lower arrow and below the thumb, so the click pages down.
	ASSERT_TRUE(ClickAt(fWindow, InWindow(BPoint(7, track.bottom - 2))));
	Idle();
	EXPECT_EQ(Value(), 50);
	// From 50, three clicks reach 200 and the other two must leave it there.
	for (int i = 0; i < 5; i++)
		ASSERT_TRUE(ClickAt(fWindow, InWindow(BPoint(7, track.bottom - 2))));
	Idle();
	EXPECT_EQ(Value(), 200);

	// Drag the thumb all the way up.
	fWindow->Lock();
	// Taken now because the thumb has moved to the end of its track.
	BRect thumb = bekit::KitInspector::ThumbFrame(fBar);
	fWindow->Unlock();
	BPoint grip = InWindow(BPoint(7, (thumb.top + thumb.bottom) / 2));
	ASSERT_TRUE(MouseDown(fWindow, grip));
	ASSERT_TRUE(MouseMove(fWindow, grip - BPoint(0, 40)));
	Idle();
	float partway = Value();
	// The exact value depends on the track's length, so any place strictly between the ends will
	// do.
	EXPECT_GT(partway, 0);
	EXPECT_LT(partway, 200);
	// Far above the window, which is 200 high: the drag goes on outside it and the value stops at
	// 0.
	ASSERT_TRUE(MouseMove(fWindow, grip - BPoint(0, 400)));
	ASSERT_TRUE(MouseUp(fWindow, grip - BPoint(0, 400)));
	Idle();
	EXPECT_EQ(Value(), 0);
}

TEST_F(ScrollInputTest, TheWheelMovesTheNearestVerticalBarAboveThePointer)
{
	// Over a child of the target, which has no bar of its own: the target's bar moves, three
	// small steps a notch.
	fWindow->Lock();
	BView* row = new BView(BRect(10, 10, 100, 30), "row", B_FOLLOW_NONE, B_WILL_DRAW);
	fTarget->AddChild(row);
	BPoint over = row->ConvertToWindow(BPoint(5, 5));
	fWindow->Unlock();
	ASSERT_TRUE(TurnWheel(fWindow, over, 2));
	Idle();
	// 2 notches x 3 steps x 10 = 60. The row has now scrolled away from under the pointer, so the
	// later turns fall on the target itself.
	EXPECT_EQ(Value(), 60);
	ASSERT_TRUE(TurnWheel(fWindow, over, -1));
	Idle();
	EXPECT_EQ(Value(), 30);
	ASSERT_TRUE(TurnWheel(fWindow, over, 10));
	Idle();
	// 30 + 300 would be 330; the value stops at the maximum.
	EXPECT_EQ(Value(), 200);
}

TEST_F(ScrollInputTest, ADegenerateRangeTakesClicksWithoutMoving)
{
	fWindow->Lock();
	// Nothing to scroll and no usable proportion: a click in the track and one on the upper arrow
	// must both leave the value at 0.
	fBar->SetRange(0, -30);
	fBar->SetProportion(kNaN);
	BRect track = bekit::KitInspector::TrackFrame(fBar);
	fWindow->Unlock();
	ASSERT_TRUE(ClickAt(fWindow, InWindow(BPoint(7, track.top + 20))));
	ASSERT_TRUE(ClickAt(fWindow, InWindow(BPoint(7, 3))));
	Idle();
	EXPECT_EQ(Value(), 0);
	// The window must still answer and draw with these settings; a timeout is the one result that
	// fails here.
	ASSERT_NE(Screenshot(fWindow, (fHome.Root() + "/degenerate.png").c_str()), B_TIMED_OUT);
}

}  // namespace

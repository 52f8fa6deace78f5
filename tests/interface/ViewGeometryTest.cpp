// Geometry of views without a display: resizing modes, nesting, conversions, hit testing.
#include <InterfaceDefs.h>
#include <View.h>

#include "KitInspector.h"

#include <gtest/gtest.h>

namespace {

// Checks how views place themselves in a parent, with no window involved: each test builds a small
// tree, resizes or scrolls it, and compares frames right after the call. The parents live on the
// stack and take the heap-made children through AddChild. SizeRecorder keeps the arguments of its
// FrameResized calls, so a test can tell a view that was notified from one that was merely moved.
class SizeRecorder : public BView {
public:
	SizeRecorder(BRect frame, uint32 mode, uint32 flags) : BView(frame, "rec", mode, flags) {}
	void FrameResized(float w, float h) override { sizes.push_back(BPoint(w, h)); }
	std::vector<BPoint> sizes;
};

struct ModeCase {
	const char* what;
	uint32 mode;
	// In the parent's coordinates, after the parent has grown.
	BRect expected;
};

TEST(ViewGeometry, ChildrenFollowTheirResizingModeWhenTheParentGrows)
{
	// Parent (0,0)-(200,100) grows by 50 x 30; every child starts at (20,10)-(60,40).
	const ModeCase cases[] = {
		{"all sides 0x1234", B_FOLLOW_ALL, BRect(20, 10, 110, 70)},
		{"left top 0x1212", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(20, 10, 60, 40)},
		{"left bottom 0x3232", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(20, 40, 60, 70)},
		{"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(70, 40, 110, 70)},
		{"left-right top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(20, 10, 110, 40)},
		{"top-bottom right", B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT, BRect(70, 10, 110, 70)},
		{"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(45, 25, 85, 55)},
		{"none", B_FOLLOW_NONE, BRect(20, 10, 60, 40)},
	};
	for (const ModeCase& c : cases) {
		SCOPED_TRACE(c.what);
		BView parent(BRect(0, 0, 200, 100), "parent", B_FOLLOW_ALL, 0);
		BView* child = new BView(BRect(20, 10, 60, 40), "child", c.mode, 0);
		parent.AddChild(child);
		// An edge tied to the right or bottom moves by the full growth, a centred view by half of
		// it: 20 + 50 / 2 = 45 and 10 + 30 / 2 = 25 for the centred case.
		parent.ResizeBy(50, 30);
		EXPECT_EQ(child->Frame(), c.expected);
		// And back: the rules are exact, shrinking restores the frame.
		parent.ResizeBy(-50, -30);
		EXPECT_EQ(child->Frame(), BRect(20, 10, 60, 40));
	}
}

TEST(ViewGeometry, NestedViewsFollowInTurnAndOnlyFrameEventViewsAreTold)
{
	BView root(BRect(0, 0, 195, 480), "root", B_FOLLOW_ALL, 0);
	SizeRecorder* middle = new SizeRecorder(BRect(0, 0, 180, 420), B_FOLLOW_ALL, B_FRAME_EVENTS);
	SizeRecorder* quiet =
		new SizeRecorder(BRect(0, 421, 195, 480), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, 0);
	BView* corner =
		new BView(BRect(150, 400, 170, 410), "corner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
	root.AddChild(middle);
	root.AddChild(quiet);
	middle->AddChild(corner);
	// The root loses 180 in height, and so do the views that follow both of its edges: middle goes
	// from 420 to 240. The corner then follows middle, not the root, from 400 to 220.
	root.ResizeTo(195, 300);
	EXPECT_EQ(middle->Frame(), BRect(0, 0, 180, 240));
	EXPECT_EQ(quiet->Frame(), BRect(0, 241, 195, 300));
	EXPECT_EQ(corner->Frame(), BRect(150, 220, 170, 230));
	// One resize gives one call, made before ResizeTo returns, as no message loop runs here.
	ASSERT_EQ(middle->sizes.size(), 1u);
	EXPECT_EQ(middle->sizes[0], BPoint(180, 240));
	// Quiet has no B_FRAME_EVENTS flag, and it only moves: its height is 59 before and after.
	EXPECT_TRUE(quiet->sizes.empty());
}

TEST(ViewGeometry, ScrollingShiftsConversionsAndHitTesting)
{
	BView root(BRect(0, 0, 99, 99), "root", B_FOLLOW_ALL, 0);
	BView* list = new BView(BRect(10, 10, 60, 60), "list", B_FOLLOW_ALL, 0);
	BView* row = new BView(BRect(0, 40, 50, 59), "row", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
	root.AddChild(list);
	list->AddChild(row);
	// Without a window the root's coordinates stand in for the window's: 10 + 0 across, 10 + 40
	// down.
	EXPECT_EQ(row->ConvertToWindow(BPoint(0, 0)), BPoint(10, 50));
	list->ScrollTo(0, 30);
	EXPECT_EQ(list->Bounds(), BRect(0, 30, 50, 80));
	EXPECT_EQ(row->ConvertToWindow(BPoint(0, 0)), BPoint(10, 20));
	// The way back adds the scroll offset: 25 - 10 + 30 - 40 = 5 down, and 15 - 10 = 5 across.
	EXPECT_EQ(row->ConvertFromWindow(BPoint(15, 25)), BPoint(5, 5));
	EXPECT_EQ(bekit::KitInspector::ViewAt(&root, BPoint(15, 25)), row);
	// This point is at y = 12 - 10 + 30 = 32 inside the scrolled list, above the row's top at 40,
	// so the list itself is hit.
	EXPECT_EQ(bekit::KitInspector::ViewAt(&root, BPoint(15, 12)), list);
	EXPECT_EQ(root.FindView("row"), row);
	EXPECT_EQ(root.FindView("nothing"), nullptr);
}

}  // namespace

// A list view in a scroll view: selection by click and arrows, invocation by double click
// and Enter, the scroll bar kept in line with the rows.
#include "KitFixture.h"

#include <ListView.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringItem.h>

#include <UiTest.h>

#include <memory>
#include <string>

using namespace bekit::uitest;

namespace {

// Twenty rows in a window 100 high, so the list has to scroll to reach the last ones.
class ListViewTest : public KitTest {
protected:
	void SetUp() override
	{
		KitTest::SetUp();
		Open(new RecordingWindow(BRect(100, 100, 299, 199)));
		fList = new BListView(BRect(0, 0, 180, 99), "files", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
		fList->SetInvocationMessage(new BMessage('open'));
		Add(new BScrollView("scroll", fList, B_FOLLOW_ALL, 0, false, true, B_PLAIN_BORDER));
		fWindow->Lock();
		for (int i = 0; i < 20; i++) {
			// fItems owns the rows; the list is handed bare pointers to them.
			fItems.emplace_back(
				new BStringItem(("/music/track" + std::to_string(i) + ".mp3").c_str()));
			fList->AddItem(fItems.back().get());
		}
		fWindow->Unlock();
	}

	void TearDown() override
	{
		// The window goes first, because its list still points at the items that are freed next.
		KitTest::TearDown();
		fItems.clear();
	}

	BPoint RowCentre(int32 index)
	{
		// ItemFrame() is in the list's own coordinates, which shift as it scrolls, while ClickAt()
		// is given a point in the window's.
		fWindow->Lock();
		BRect r = fList->ConvertToWindow(fList->ItemFrame(index));
		fWindow->Unlock();
		return BPoint(40, (r.top + r.bottom) / 2);
	}

	int32 Selected()
	{
		fWindow->Lock();
		int32 s = fList->CurrentSelection();
		fWindow->Unlock();
		return s;
	}

	BListView* fList = nullptr;
	std::vector<std::unique_ptr<BStringItem>> fItems;
};

TEST_F(ListViewTest, ClickSelectsDoubleClickAndEnterInvokeWithTheIndex)
{
	ASSERT_TRUE(ClickAt(fWindow, RowCentre(2)));
	Idle();
	EXPECT_EQ(Selected(), 2);
	EXPECT_TRUE(fWindow->Codes().empty());
	// A second click on the same row completes the double click; the first one selected the row
	// and sent nothing.
	ASSERT_TRUE(ClickAt(fWindow, RowCentre(2)));
	Idle();
	ASSERT_EQ(fWindow->Codes(), (std::vector<uint32>{'open'}));
	int32 index = -1;
	EXPECT_EQ(fWindow->Messages()[0].message.FindInt32("index", &index), B_OK);
	EXPECT_EQ(index, 2);

	// Keys go to the focused view, so the list takes the focus before the arrow moves the
	// selection from row 2 to row 3.
	fWindow->Lock();
	fList->MakeFocus(true);
	fWindow->Unlock();
	ASSERT_TRUE(PressKey(fWindow, B_DOWN_ARROW));
	ASSERT_TRUE(PressKey(fWindow, B_ENTER));
	Idle();
	EXPECT_EQ(Selected(), 3);
	ASSERT_EQ(fWindow->Codes().size(), 2u);
	fWindow->Messages()[1].message.FindInt32("index", &index);
	EXPECT_EQ(index, 3);
}

TEST_F(ListViewTest, TheScrollBarFollowsTheRowsAndArrowsScrollTheSelectionIntoView)
{
	fWindow->Lock();
	BScrollBar* bar = fList->ScrollBar(B_VERTICAL);
	float lo = -1, hi = -1;
	bar->GetRange(&lo, &hi);
	float rows = fList->ItemFrame(19).bottom + 1;
	EXPECT_EQ(lo, 0);
	// Height() is one less than the number of pixel rows, hence the + 1 here and on the last row's
	// bottom. Were the rows 300 high in all with 100 showing, the maximum would be 200.
	EXPECT_EQ(hi, rows - (fList->Bounds().Height() + 1));
	fList->Select(0);
	fList->MakeFocus(true);
	fWindow->Unlock();
	for (int i = 0; i < 19; i++)
		ASSERT_TRUE(PressKey(fWindow, B_DOWN_ARROW));
	Idle();
	EXPECT_EQ(Selected(), 19);
	fWindow->Lock();
	// The list scrolls just far enough: the last row ends flush with the bottom edge.
	EXPECT_EQ(fList->Bounds().bottom, fList->ItemFrame(19).bottom);
	EXPECT_EQ(bar->Value(), fList->Bounds().top);
	// Emptying the list must also bring the bar back from the end to 0.
	fList->MakeEmpty();
	bar->GetRange(&lo, &hi);
	EXPECT_EQ(hi, 0);
	EXPECT_EQ(bar->Value(), 0);
	fWindow->Unlock();
}

TEST_F(ListViewTest, HomeEndAndThePagingKeysMoveTheSelectionAPageAtATimeIntoView)
{
	fWindow->Lock();
	fList->Select(0);
	fList->MakeFocus(true);
	float rowHeight = fList->ItemFrame(0).Height() + 1;
	// The rows the list shows whole, less one kept in sight: a page.
	int32 page = int32((fList->Bounds().Height() + 1) / rowHeight) - 1;
	fWindow->Unlock();
	ASSERT_GT(page, 1);
	// With 100 pixels showing and rows 15 high, a page would be 6 - 1 = 5 and the selection would
	// go 19, 0, 5, 10, 5, 0, 0. The first B_PAGE_UP lands on `page` provided 2 * page is at most
	// 19, so a much taller window needs more items.
	const struct {
		int32 key;
		int32 selected;
	} steps[] = {
		{B_END, 19},
		{B_HOME, 0},
		{B_PAGE_DOWN, page},
		{B_PAGE_DOWN, std::min(2 * page, 19)},
		{B_PAGE_UP, page},
		{B_PAGE_UP, 0},
		{B_PAGE_UP, 0},
	};
	for (const auto& step : steps) {
		ASSERT_TRUE(PressKey(fWindow, step.key));
		Idle();
		EXPECT_EQ(Selected(), step.selected) << "after key " << step.key;
		fWindow->Lock();
		BRect row = fList->ItemFrame(step.selected);
		EXPECT_TRUE(fList->Bounds().Contains(row)) << "row " << step.selected << " not in view";
		fWindow->Unlock();
	}
}

}  // namespace

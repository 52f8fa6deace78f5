/*
 * Shows a column of rows stacked from y = 0 and lets mouse and keys select and invoke them. No row
 * positions are stored: hit testing, frames and drawing each add up the item heights from the top,
 * so they must agree on that order. Input goes through Select(), which reports a change to
 * SelectionChanged() and sends the selection message. Changes to the rows or the frame end in
 * UpdateScrollBar(). The items stay the caller's; the two messages belong to the list.
 */
#include "ListView.h"

#include <ListItem.h>
#include <Message.h>
#include <ScrollBar.h>
#include <Window.h>

#include <algorithm>

// B_FRAME_EVENTS is added to the caller's flags because FrameResized() keeps the scroll bar's
// range in step with the height.
BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags | B_FRAME_EVENTS), fType(type), fInvocation(nullptr),
	  fSelection(nullptr), fHasTarget(false), fAnchor(-1)
{
	SetViewColor(255, 255, 255);
}

BListView::~BListView()
{
	delete fInvocation;
	delete fSelection;
}

bool BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

// An index equal to the count appends. The item is measured before it goes in, since
// UpdateScrollBar() adds up the heights.
bool BListView::AddItem(BListItem* item, int32 index)
{
	if (item == nullptr || index < 0 || index > CountItems())
		return false;
	item->Update(this);
	fItems.insert(fItems.begin() + index, item);
	UpdateScrollBar();
	Invalidate();
	return true;
}

BListItem* BListView::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	BListItem* item = fItems[size_t(index)];
	fItems.erase(fItems.begin() + index);
	UpdateScrollBar();
	Invalidate();
	return item;
}

bool BListView::RemoveItem(BListItem* item)
{
	// An item not in the list gives index -1, which the other overload turns down, so the answer
	// is false.
	return RemoveItem(IndexOf(item)) != nullptr;
}

BListItem* BListView::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[size_t(index)];
}

// Forgets the items without deleting them; SelectionChanged() is not called, even if some were
// selected.
void BListView::MakeEmpty()
{
	fItems.clear();
	fAnchor = -1;
	UpdateScrollBar();
	Invalidate();
}

int32 BListView::IndexOf(BListItem* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : int32(it - fItems.begin());
}

// Only y counts. A row owns its top edge but not its bottom one: with rows 16 high, y = 16 is row
// 1. Below the last row the answer is -1.
int32 BListView::IndexOf(BPoint where) const
{
	float top = 0;
	for (int32 i = 0; i < CountItems(); i++) {
		float bottom = top + fItems[size_t(i)]->Height();
		if (where.y >= top && where.y < bottom)
			return i;
		top = bottom;
	}
	return -1;
}

BRect BListView::ItemFrame(int32 index) const
{
	float top = 0;
	for (int32 i = 0; i < CountItems(); i++) {
		float h = fItems[size_t(i)]->Height();
		if (i == index)
			return BRect(0, top, Bounds().Width(), top + h - 1);
		top += h;
	}
	return BRect();
}

// Extending adds a row to the selection and never takes one out; a single selection list ignores
// `extend`. Selecting what is already the whole selection sends nothing.
void BListView::Select(int32 index, bool extend)
{
	if (index < 0 || index >= CountItems())
		return;
	bool changed = false;
	if (!extend || fType == B_SINGLE_SELECTION_LIST) {
		for (int32 i = 0; i < CountItems(); i++) {
			if (i != index && fItems[size_t(i)]->IsSelected()) {
				fItems[size_t(i)]->Deselect();
				changed = true;
			}
		}
	}
	if (!fItems[size_t(index)]->IsSelected()) {
		fItems[size_t(index)]->Select();
		changed = true;
	}
	fAnchor = index;
	if (changed) {
		Invalidate();
		SelectionChanged();
		if (fSelection != nullptr)
			Send(fSelection);
	}
}

// Calls the hook on a change but, unlike Select(), sends no selection message.
void BListView::DeselectAll()
{
	bool changed = false;
	for (BListItem* item : fItems) {
		if (item->IsSelected()) {
			item->Deselect();
			changed = true;
		}
	}
	if (changed) {
		Invalidate();
		SelectionChanged();
	}
}

bool BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}

// `index` counts selected rows, not all rows: with rows 1 and 4 selected, 0 gives 1, 1 gives 4 and
// 2 gives -1.
int32 BListView::CurrentSelection(int32 index) const
{
	int32 seen = 0;
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems[size_t(i)]->IsSelected()) {
			if (seen == index)
				return i;
			seen++;
		}
	}
	return -1;
}

void BListView::ScrollToSelection()
{
	int32 index = CurrentSelection();
	if (index < 0)
		return;
	// Scrolls just far enough. With bounds 0 to 99 and a row at 112 to 127, the new top is 127 -
	// 99 = 28, which puts the row at the lower edge.
	BRect item = ItemFrame(index);
	BRect b = Bounds();
	if (item.top < b.top)
		ScrollTo(b.left, item.top);
	else if (item.bottom > b.bottom)
		ScrollTo(b.left, item.bottom - b.Height());
}

void BListView::SetInvocationMessage(BMessage* message)
{
	// Passing the message already held must not delete it.
	if (message != fInvocation) {
		delete fInvocation;
		fInvocation = message;
	}
}

void BListView::SetSelectionMessage(BMessage* message)
{
	if (message != fSelection) {
		delete fSelection;
		fSelection = message;
	}
}

status_t BListView::SetTarget(const BHandler* handler, const BLooper* looper)
{
	status_t result = B_OK;
	fTarget = BMessenger(handler, looper, &result);
	fHasTarget = result == B_OK;
	return result;
}

void BListView::Send(BMessage* message)
{
	// Works on a copy, so "index" does not pile up in the stored message. With several rows
	// selected it is the first one's index.
	BMessage copy(*message);
	copy.AddInt32("index", CurrentSelection());
	BMessenger target = fHasTarget ? fTarget : BMessenger(Window());
	target.SendMessage(&copy);
}

// A message passed in stays the caller's, since Send() copies it.
status_t BListView::Invoke(BMessage* message)
{
	BMessage* send = message != nullptr ? message : fInvocation;
	if (send == nullptr)
		return B_BAD_VALUE;
	Send(send);
	return B_OK;
}

void BListView::SelectionChanged()
{}

void BListView::Draw(BRect updateRect)
{
	float top = 0;
	for (BListItem* item : fItems) {
		BRect frame(0, top, Bounds().Width(), top + item->Height() - 1);
		if (frame.Intersects(updateRect))
			item->DrawItem(this, frame, true);
		top += item->Height();
	}
	if (IsFocus() && Window() != nullptr && Window()->IsActive()) {
		SetHighColor(0, 0, 229);
		StrokeRect(Bounds());
	}
}

void BListView::MouseDown(BPoint where)
{
	int32 index = IndexOf(where);
	if (index < 0)
		return;
	int32 clicks = 1;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("clicks", &clicks);
	int32 mods = 0;
	if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
		Window()->CurrentMessage()->FindInt32("modifiers", &mods);
	// Selects before invoking, so the selection is up to date when the invocation message is
	// built.
	Select(index, (mods & (B_SHIFT_KEY | B_COMMAND_KEY)) != 0);
	if (clicks >= 2)
		Invoke();
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// With nothing selected, Up and Down both start at row 0. On an empty list Select() turns down
	// whatever index comes out.
	int32 current = CurrentSelection();
	switch (bytes[0]) {
		case B_UP_ARROW:
			Select(current <= 0 ? 0 : current - 1);
			ScrollToSelection();
			break;
		case B_DOWN_ARROW:
			Select(current < 0 ? 0 : std::min(current + 1, CountItems() - 1));
			ScrollToSelection();
			break;
		case B_HOME:
			Select(0);
			ScrollToSelection();
			break;
		case B_END:
			Select(CountItems() - 1);
			ScrollToSelection();
			break;
		case B_PAGE_UP:
		case B_PAGE_DOWN: {
			// A page is the rows the list shows, less the one kept for context.
			float step = std::max(1.0f, Bounds().Height() - (IsEmpty() ? 0 : ItemAt(0)->Height()));
			// With a bounds height of 99 and rows of 16 the step is 83: Page Down from row 0 looks
			// at y = 83, in row 5, and Page Up from there at 95 - 83 = 12, in row 0.
			BRect from = current >= 0 ? ItemFrame(current) : BRect(0, 0, 0, 0);
			float y = bytes[0] == B_PAGE_DOWN ? from.top + step : from.bottom - step;
			int32 to = IndexOf(BPoint(0, std::max(0.0f, y)));
			// Past the last row there is no hit, so Page Down settles on the last one.
			if (to < 0)
				to = bytes[0] == B_PAGE_DOWN ? CountItems() - 1 : 0;
			Select(to);
			ScrollToSelection();
			break;
		}
		case B_ENTER:
			if (current >= 0)
				Invoke();
			break;
		default: BView::KeyDown(bytes, numBytes); break;
	}
}

void BListView::FrameResized(float, float)
{
	UpdateScrollBar();
}

void BListView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Rows added while there was no scroll bar to set are accounted for here.
	UpdateScrollBar();
}

void BListView::UpdateScrollBar()
{
	BScrollBar* bar = ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	float total = 0;
	for (BListItem* item : fItems)
		total += item->Height();
	// Bounds are inclusive, hence the 1. Ten rows of 16 in bounds 99 high: 160 in total, 100
	// visible, range 0 to 60, proportion 0.625, steps 16 and 84.
	float visible = Bounds().Height() + 1;
	bar->SetRange(0, std::max(0.0f, total - visible));
	bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1.0f);
	float step = fItems.empty() ? 16 : fItems.front()->Height();
	bar->SetSteps(step, std::max(step, visible - step));
}

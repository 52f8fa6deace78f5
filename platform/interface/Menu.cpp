/*
 * Keeps a menu's items and acts as the view shown in its pop-up. SizeForPopup() fits the view to
 * the items, Opened() picks the first highlight, and Choose() marks, closes and invokes. Drawing
 * and hit testing both lay out equal rows of ItemHeight() starting at y = 1, so a change to one
 * must be made in the others. fOpenIn is set from Opened() to Closed() and is what tells whether
 * the menu is open. Changes that can alter a menu field's look go through ItemChanged(), which
 * redraws the field.
 */
#include "Menu.h"

#include <MenuItem.h>
#include <Window.h>

#include "Badge.h"
#include "MenuPopup.h"
#include "MenuShortcuts.h"
#include "PopupHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout),
	  fLabelFromMarked(false), fRadioMode(false), fEnabled(true), fField(nullptr),
	  fPopup(new bekit::MenuPopup(this)), fOpenIn(nullptr), fHighlight(-1)
{
	SetViewColor(232, 232, 232);
}

// Closes an open pop-up first, while the items and the content it shows still exist. The items are
// the menu's own and are deleted with it, each detached beforehand.
BMenu::~BMenu()
{
	if (fOpenIn != nullptr)
		fOpenIn->Close();
	for (BMenuItem* item : fItems) {
		item->SetMenu(nullptr, {});
		delete item;
	}
	delete fPopup;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item that already has a menu is refused, so no two menus own, and later delete, the same
	// item.
	if (item == nullptr || index < 0 || index > CountItems() || item->Menu() != nullptr)
		return false;
	fItems.insert(fItems.begin() + index, item);
	item->SetMenu(this, {});
	ItemChanged();
	return true;
}

// The item passes to the caller, who must delete it or add it to a menu again.
BMenuItem* BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	BMenuItem* item = fItems[size_t(index)];
	fItems.erase(fItems.begin() + index);
	item->SetMenu(nullptr, {});
	// Keeps the highlight on a row: with the last of five lit (4), a removal moves it to 3, and
	// emptying the menu gives -1.
	if (fHighlight >= CountItems())
		fHighlight = CountItems() - 1;
	ItemChanged();
	return item;
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	return RemoveItem(IndexOf(item)) != nullptr;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[size_t(index)];
}

int32 BMenu::IndexOf(BMenuItem* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : int32(it - fItems.begin());
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (BMenuItem* item : fItems) {
		if (std::strcmp(item->Label(), label) == 0)
			return item;
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : fItems) {
		// Items without a message are passed over, so they cannot match a command.
		if (item->Message() != nullptr && item->Command() == command)
			return item;
	}
	return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
	for (BMenuItem* item : fItems) {
		if (item->IsMarked())
			return item;
	}
	return nullptr;
}

int32 BMenu::FindMarkedIndex() const
{
	// With nothing marked this looks up nullptr, which AddItem() never lets in, and so gives -1.
	return IndexOf(FindMarked());
}

// A label taken from the marked item needs radio mode, so turning it on turns that on too, and
// SetRadioMode(false) turns both off. Turning only the label off leaves radio mode as it was.
void BMenu::SetLabelFromMarked(bool on)
{
	fLabelFromMarked = on;
	if (on)
		fRadioMode = true;
	ItemChanged();
}

void BMenu::SetRadioMode(bool on)
{
	fRadioMode = on;
	if (!on)
		fLabelFromMarked = false;
}

// Stops at the first item that fails; the items before it keep the new target.
status_t BMenu::SetTargetForItems(BHandler* target)
{
	for (BMenuItem* item : fItems) {
		status_t status = item->SetTarget(target);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
	for (BMenuItem* item : fItems)
		item->SetTarget(messenger);
	return B_OK;
}

void BMenu::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	ItemChanged();
}

void BMenu::SetField(BView* field, bekit::Badge<BMenuField>)
{
	fField = field;
}

bekit::PopupContent* BMenu::Popup(bekit::Badge<BMenuField>)
{
	return fPopup;
}

bool BMenu::IsPopupOpen(bekit::Badge<BMenuField>) const
{
	return fOpenIn != nullptr;
}

// The field's window comes first, then the window the menu itself is in, and last the one its
// pop-up is open in; nullptr when there is none.
BWindow* BMenu::HoldingWindow(bekit::Badge<BMenuItem>) const
{
	if (fField != nullptr && fField->Window() != nullptr)
		return fField->Window();
	if (Window() != nullptr)
		return Window();
	return fOpenIn != nullptr ? fOpenIn->Window() : nullptr;
}

void BMenu::ItemChanged(bekit::Badge<BMenuItem>)
{
	ItemChanged();
}

void BMenu::ItemChanged()
{
	if (fField != nullptr)
		fField->Invalidate();
}

float BMenu::ItemHeight() const
{
	font_height fh;
	GetFontHeight(&fh);
	return std::ceil(fh.ascent + fh.descent) + 5;
}

void BMenu::SizeForPopup(float minWidth)
{
	float width = 0;
	for (BMenuItem* item : fItems) {
		uint32 modifiers = 0;
		char key = item->Shortcut(&modifiers);
		std::string shortcut = bekit::MenuShortcuts::Label(key, modifiers);
		// A shortcut needs its own width and a gap of 16: a label 50 wide with a shortcut of 20
		// asks for 86, and the menu becomes 120 wide unless `minWidth` is more.
		float extra = shortcut.empty() ? 0 : StringWidth(shortcut.c_str()) + 16;
		width = std::max(width, StringWidth(item->Label()) + extra);
	}
	width = std::max(std::ceil(width) + 34, minWidth);
	// An empty menu still gets the height of one row.
	float height = ItemHeight() * float(std::max<int32>(CountItems(), 1)) + 3;
	MoveTo(0, 0);
	ResizeTo(width, height);
}

void BMenu::Opened(bekit::PopupHost* host)
{
	fOpenIn = host;
	int32 marked = FindMarkedIndex();
	// Cleared first because MoveHighlight(1) counts on from the old value: from -1 it tries row 0
	// and ends at the first enabled item.
	fHighlight = -1;
	if (marked >= 0 && ItemAt(marked)->IsEnabled())
		fHighlight = marked;
	else
		MoveHighlight(1);
}

void BMenu::Closed()
{
	fOpenIn = nullptr;
	fHighlight = -1;
}

int32 BMenu::IndexAt(BPoint where) const
{
	if (where.x < 0 || where.x > Bounds().Width() || where.y < 1)
		return -1;
	// With rows 20 high, y from 1 up to but not including 21 is row 0, and 21 begins row 1.
	int32 index = int32(std::floor((where.y - 1) / ItemHeight()));
	return index >= 0 && index < CountItems() ? index : -1;
}

BRect BMenu::ItemFrame(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return BRect();
	float h = ItemHeight();
	// Matches the row Draw() fills: at height 20, row 1 spans 21 to 40.
	return BRect(2, 1 + h * float(index), Bounds().right - 2, h * float(index + 1));
}

// A disabled item or an index out of range clears the highlight.
void BMenu::SetHighlight(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item != nullptr && !item->IsEnabled())
		index = -1;
	fHighlight = item != nullptr ? index : -1;
}

// Steps over disabled items and stops at the ends without wrapping. If only disabled items lie
// that way, the highlight stays where it was.
void BMenu::MoveHighlight(int32 delta)
{
	int32 count = CountItems();
	if (count == 0)
		return;
	int32 index = fHighlight;
	for (int32 step = 0; step < count; step++) {
		index += delta;
		// With nothing highlighted, moving up starts at the last item; otherwise the top row is
		// the limit.
		if (index < 0)
			index = delta < 0 && fHighlight < 0 ? count - 1 : 0;
		if (index >= count)
			index = count - 1;
		if (ItemAt(index)->IsEnabled()) {
			fHighlight = index;
			return;
		}
		if ((index == 0 && delta < 0) || (index == count - 1 && delta > 0))
			return;
	}
}

// A disabled menu blocks all its items. The mark is set and the pop-up closed before the item is
// invoked.
void BMenu::Choose(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item == nullptr || !item->IsEnabled() || !fEnabled)
		return;
	if (fRadioMode)
		item->SetMarked(true);
	if (fOpenIn != nullptr)
		fOpenIn->Close();
	item->Invoke();
}

void BMenu::Draw(BRect)
{
	BRect b = Bounds();
	SetHighColor(96, 96, 96);
	StrokeRect(b);
	SetHighColor(255, 255, 255);
	StrokeLine(BPoint(b.left + 1, b.top + 1), BPoint(b.right - 1, b.top + 1));
	StrokeLine(BPoint(b.left + 1, b.top + 1), BPoint(b.left + 1, b.bottom - 1));
	font_height fh;
	GetFontHeight(&fh);
	float h = ItemHeight();
	for (int32 i = 0; i < CountItems(); i++) {
		BMenuItem* item = ItemAt(i);
		BRect row(b.left + 2, 1 + h * float(i), b.right - 2, 1 + h * float(i + 1) - 1);
		bool lit = i == fHighlight;
		if (lit) {
			SetHighColor(152, 152, 152);
			FillRect(row);
		}
		// Centres the text on its ascent and descent: for a row from 1 to 20, ascent 12 and
		// descent 4, 10.5 + 4 + 1 is floored to 15.
		float baseline = std::floor((row.top + row.bottom) / 2 + (fh.ascent - fh.descent) / 2 + 1);
		if (item->IsMarked()) {
			SetHighColor(lit ? make_color(255, 255, 255) : make_color(0, 0, 0));
			float cx = row.left + 7, cy = std::floor((row.top + row.bottom) / 2);
			// Draws the check mark twice, one pixel apart, to make it thicker.
			for (int d = 0; d < 2; d++) {
				StrokeLine(BPoint(cx - 3, cy + d - 1), BPoint(cx - 1, cy + 2 + d));
				StrokeLine(BPoint(cx - 1, cy + 2 + d), BPoint(cx + 4, cy - 3 + d));
			}
		}
		// Grey for disabled wins over the white of a highlighted row.
		bool enabled = item->IsEnabled() && fEnabled;
		SetHighColor(!enabled ? make_color(152, 152, 152)
				: lit         ? make_color(255, 255, 255)
							  : make_color(0, 0, 0));
		DrawString(item->Label(), BPoint(row.left + 16, baseline));
		uint32 modifiers = 0;
		char key = item->Shortcut(&modifiers);
		std::string shortcut = bekit::MenuShortcuts::Label(key, modifiers);
		if (!shortcut.empty())
			DrawString(shortcut.c_str(),
				BPoint(row.right - 6 - StringWidth(shortcut.c_str()), baseline));
	}
}

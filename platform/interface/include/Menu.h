// BMenu: a list of items shown as a pop-up. In radio mode one item at a time is marked;
// a menu that takes its label from the marked item shows that label in its field.
#pragma once

#include <Messenger.h>
#include <View.h>

#include <vector>

class BMenuField;
class BMenuItem;
class BWindow;

namespace bekit {
struct AccessibleTree;
template <typename T> class Badge;
struct KitInspector;
class MenuPopup;
class PopupContent;
class PopupHost;
}  // namespace bekit

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	// Deletes the items.
	virtual ~BMenu();

	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenuItem* item);
	BMenuItem* ItemAt(int32 index) const;
	int32 CountItems() const { return int32(fItems.size()); }
	int32 IndexOf(BMenuItem* item) const;
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindMarked() const;
	int32 FindMarkedIndex() const;

	// Also turns radio mode on, as a label can only come from a single mark.
	void SetLabelFromMarked(bool on);
	bool IsLabelFromMarked() const { return fLabelFromMarked; }
	void SetRadioMode(bool on);
	bool IsRadioMode() const { return fRadioMode; }
	status_t SetTargetForItems(BHandler* target);
	status_t SetTargetForItems(BMessenger messenger);
	void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }
	menu_layout Layout() const { return fLayout; }

	virtual void Draw(BRect updateRect) override;

	// --- kit-internal entry points: each names the one class that may call it
	// The field that shows the menu, redrawn when an item changes.
	void SetField(BView* field, bekit::Badge<BMenuField>);
	// The menu as a window's pop-up content, and whether it is open as one.
	bekit::PopupContent* Popup(bekit::Badge<BMenuField>);
	bool IsPopupOpen(bekit::Badge<BMenuField>) const;
	// The window its items' messages go to by default.
	BWindow* HoldingWindow(bekit::Badge<BMenuItem>) const;
	// An item's label, mark or state changed.
	void ItemChanged(bekit::Badge<BMenuItem>);

private:
	// Pop-up tracking, driven through MenuPopup by the window that opened the menu.
	friend class bekit::MenuPopup;
	friend struct bekit::KitInspector;
	// Tells assistive technology which item the open menu highlights.
	friend struct bekit::AccessibleTree;

	float ItemHeight() const;
	void ItemChanged();
	void SizeForPopup(float minWidth);
	void Opened(bekit::PopupHost* host);
	void Closed();
	int32 IndexAt(BPoint where) const;
	BRect ItemFrame(int32 index) const;
	void SetHighlight(int32 index);
	void MoveHighlight(int32 delta);
	// Marks (in radio mode), closes the menu, then sends the item's message.
	void Choose(int32 index);

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	bool fLabelFromMarked;
	bool fRadioMode;
	bool fEnabled;
	BView* fField;
	bekit::MenuPopup* fPopup;
	bekit::PopupHost* fOpenIn;
	int32 fHighlight;
};

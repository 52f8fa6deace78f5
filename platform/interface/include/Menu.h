// BMenu: a list of items shown as a pop-up. In radio mode one item at a time is marked;
// a menu that takes its label from the marked item shows that label in its field.
#pragma once

#include <Messenger.h>
#include <View.h>

#include <vector>

class BMenuField;
class BMenuItem;
class BWindow;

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

	// --- bekit: pop-up tracking, driven by the window that opened the menu
	void bekit_SetField(BMenuField* field) { fField = field; }
	BMenuField* bekit_Field() const { return fField; }
	BWindow* bekit_HoldingWindow() const;
	BMessenger bekit_ItemTarget() const { return fItemTarget; }
	void bekit_ItemChanged(BMenuItem* item);
	void bekit_Layout(float minWidth);
	void bekit_Opened(BWindow* window, BPoint screenOrigin);
	void bekit_Closed();
	bool bekit_IsOpen() const { return fOpenIn != nullptr; }
	BPoint bekit_ScreenOrigin() const { return fScreenOrigin; }
	int32 bekit_IndexAt(BPoint where) const;
	BRect bekit_ItemFrame(int32 index) const;
	int32 bekit_Highlight() const { return fHighlight; }
	void bekit_SetHighlight(int32 index);
	void bekit_MoveHighlight(int32 delta);
	// Marks (in radio mode), closes the menu, then sends the item's message.
	void bekit_Choose(int32 index);

private:
	float ItemHeight() const;

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	bool fLabelFromMarked;
	bool fRadioMode;
	bool fEnabled;
	BMenuField* fField;
	BWindow* fOpenIn;
	BPoint fScreenOrigin;
	int32 fHighlight;
	BMessenger fItemTarget;
};

/*
 * Keeps one menu entry's label, shortcut, mark and enabled state, and calls the menu's
 * ItemChanged() when a setter changes what is shown. The menu pointer arrives through SetMenu()
 * and is null until then, so the code checks it before each use.
 */
#include "MenuItem.h"

#include <Errors.h>
#include <Menu.h>
#include <Message.h>
#include <Window.h>

#include "Badge.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: BInvoker(message), fLabel(label != nullptr ? label : ""), fShortcut(shortcut),
	  fModifiers(modifiers), fMarked(false), fEnabled(true), fMenu(nullptr)
{}

BMenuItem::~BMenuItem()
{}

void BMenuItem::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
	if (fMenu != nullptr)
		fMenu->ItemChanged({});
}

void BMenuItem::SetMarked(bool marked)
{
	// In radio mode, marking one item unmarks the others. Their fMarked is written directly, since
	// going through SetMarked() would notify the menu once per item.
	if (marked && fMenu != nullptr && fMenu->IsRadioMode()) {
		for (int32 i = 0; i < fMenu->CountItems(); i++) {
			BMenuItem* other = fMenu->ItemAt(i);
			if (other != this)
				other->fMarked = false;
		}
	}
	fMarked = marked;
	if (fMenu != nullptr)
		fMenu->ItemChanged({});
}

void BMenuItem::SetEnabled(bool enabled)
{
	fEnabled = enabled;
	if (fMenu != nullptr)
		fMenu->ItemChanged({});
}

void BMenuItem::SetMenu(BMenu* menu, bekit::Badge<BMenu>)
{
	fMenu = menu;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

BMessenger BMenuItem::DefaultTarget() const
{
	// An item whose menu no window holds answers an empty messenger.
	if (fMenu != nullptr) {
		if (BWindow* window = fMenu->HoldingWindow({}))
			return BMessenger(window);
	}
	return BMessenger();
}

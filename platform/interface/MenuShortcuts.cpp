/*
 * Walks a view tree depth first for the menu item that answers a shortcut key, and builds the text
 * that shows a shortcut.
 */
#include "MenuShortcuts.h"

#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <View.h>

#include <cctype>

namespace bekit {

BMenuItem* MenuShortcuts::Find(BView* top, char key)
{
	if (top == nullptr)
		return nullptr;
	// A disabled field's items are skipped, but its child views are still searched below.
	if (auto* field = dynamic_cast<BMenuField*>(top);
		field != nullptr && field->IsEnabled() && field->Menu() != nullptr) {
		BMenu* menu = field->Menu();
		for (int32 i = 0; i < menu->CountItems(); i++) {
			BMenuItem* item = menu->ItemAt(i);
			char shortcut = item->Shortcut();
			// Only the item's side is lowered: a shortcut 'C' matches key 'c', while key 'C' would
			// match nothing.
			if (shortcut != 0 && std::tolower(shortcut) == key && item->IsEnabled())
				return item;
		}
	}
	for (int32 i = 0; i < top->CountChildren(); i++) {
		if (BMenuItem* item = Find(top->ChildAt(i), key))
			return item;
	}
	return nullptr;
}

std::string MenuShortcuts::Label(char key, uint32 modifiers)
{
	if (key == 0)
		return "";
	// Key 'z' with both modifiers gives "Ctrl+Shift+Super+Z".
	std::string label = "Ctrl+";
	if (modifiers & B_SHIFT_KEY)
		label += "Shift+";
	if (modifiers & B_OPTION_KEY)
		label += "Super+";
	label += char(std::toupper(key));
	return label;
}

}  // namespace bekit

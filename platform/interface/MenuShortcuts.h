// MenuShortcuts: the keyboard shortcuts of the menus a window holds, found for a key, and
// written as a Linux desktop writes them ("Ctrl+C"), for the menus to show beside their items.
//
// A shortcut is Command + its key (plus the item's other modifiers). On Linux, Command is the
// Alt key, and Control does the same, so that the keys Linux programs use work too; menus show
// the Control form.
//
// Threads: on the window's thread, or with the window locked.
#pragma once

#include <SupportDefs.h>

#include <string>

class BMenuItem;
class BView;

namespace bekit {

struct MenuShortcuts {
	// The enabled item with shortcut `key` (lower case) in a menu field under `top`, or nullptr.
	static BMenuItem* Find(BView* top, char key);
	// "Ctrl+Shift+C" for shortcut 'c' with B_SHIFT_KEY; "" for no shortcut.
	static std::string Label(char key, uint32 modifiers);
};

}  // namespace bekit

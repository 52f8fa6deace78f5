// AccessibleTree: a window and its views as assistive technology sees them, taken as one
// snapshot of AccessibleNodes. The kit's own classes are described by what they are (a check
// box, a button, a menu field with its menu, a list with its rows, an alert with its text); a
// scrolled column of controls, one Tab stop, is a list of checkable items; a view that
// implements AccessibleContent describes itself.
//
// Threads: on the window's thread, or with the window locked.
#pragma once

#include <AccessibleNode.h>

class BMenu;
class BWindow;

namespace bekit {

struct AccessibleTree {
	// The window's snapshot; `focused` gets the id of the focused node (0: none): while a
	// menu is open, its highlighted item.
	static AccessibleNode Of(BWindow* window, uint64* focused);

private:
	friend struct AccessibleMenu;
	static int32 Highlight(const BMenu* menu);
	static bool IsOpen(const BMenu* menu);
};

}  // namespace bekit

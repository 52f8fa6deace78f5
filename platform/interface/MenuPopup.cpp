/*
 * Forwards pop-up input to the menu: pointer positions become item indexes, and keys move or
 * choose the highlight.
 */
#include "MenuPopup.h"

#include <AppDefs.h>
#include <Menu.h>

namespace bekit {

BView* MenuPopup::View()
{
	return fMenu;
}

void MenuPopup::Layout(float minWidth)
{
	fMenu->SizeForPopup(minWidth);
}

void MenuPopup::Opened(PopupHost* host)
{
	fMenu->Opened(host);
}

void MenuPopup::Closed()
{
	fMenu->Closed();
}

void MenuPopup::MouseInside(uint32 what, BPoint where)
{
	// A negative index means no item is under the pointer. It still goes to SetHighlight(), but a
	// release there chooses nothing.
	int32 index = fMenu->IndexAt(where);
	switch (what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_MOVED: fMenu->SetHighlight(index); break;
		case B_MOUSE_UP:
			if (index >= 0)
				fMenu->Choose(index);
			break;
		default: break;
	}
}

void MenuPopup::KeyDown(int8 byte)
{
	switch (byte) {
		case B_UP_ARROW: fMenu->MoveHighlight(-1); break;
		case B_DOWN_ARROW: fMenu->MoveHighlight(1); break;
		case B_ENTER:
		case B_SPACE:
			// With nothing highlighted, Enter and Space do nothing.
			if (fMenu->fHighlight >= 0)
				fMenu->Choose(fMenu->fHighlight);
			break;
		default: break;
	}
}

}  // namespace bekit

// MenuPopup: a menu as a window's pop-up content. Translates the host's input into the
// menu's tracking (highlight under the pointer, arrows, Enter or Space chooses) so the
// window never learns what a menu is. Each BMenu owns one.
//
// Lifetime and threads: lives and dies with its menu; used on the hosting window's thread.
#pragma once

#include "PopupContent.h"

class BMenu;

namespace bekit {

class MenuPopup final : public PopupContent {
public:
	explicit MenuPopup(BMenu* menu) : fMenu(menu) {}

	BView* View() override;
	void Layout(float minWidth) override;
	void Opened(PopupHost* host) override;
	void Closed() override;
	void MouseInside(uint32 what, BPoint where) override;
	void KeyDown(int8 byte) override;

private:
	BMenu* fMenu;
};

}  // namespace bekit

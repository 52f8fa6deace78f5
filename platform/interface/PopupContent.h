// PopupContent: what a window's pop-up shows, as the window sees it. The window hosts the
// pop-up (its own host on the display, drawing, closing on a click outside or Escape) and
// hands the rest of the input to the content, so it needs to know no particular control;
// a menu implements this (MenuPopup).
//
// Lifetime and threads: everything is called on the hosting window's thread. The content
// outlives its stay in the host: whoever deletes it closes the pop-up first.
#pragma once

#include <InterfaceDefs.h>

class BView;

namespace bekit {

class PopupHost;

class PopupContent {
public:
	// The view drawn into the pop-up's host, its frame the pop-up's size.
	virtual BView* View() = 0;
	// Sizes View() before it opens, at least `minWidth` wide.
	virtual void Layout(float minWidth) = 0;
	virtual void Opened(PopupHost* host) = 0;
	virtual void Closed() = 0;
	// A press, move or release inside the pop-up, in View()'s coordinates.
	virtual void MouseInside(uint32 what, BPoint where) = 0;
	// A key other than Escape, while the pop-up is open.
	virtual void KeyDown(int8 byte) = 0;

protected:
	~PopupContent() = default;
};

}  // namespace bekit

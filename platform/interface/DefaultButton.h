// DefaultButton: what a window does with its default button, defined beside BButton
// (Button.cpp) so that the window keeps one knowing only that the class exists.
//
// Threads: on the window's thread, or with the window locked.
#pragma once

class BButton;
class BView;

namespace bekit {

struct DefaultButton {
	// Shows or drops the default button's ring.
	static void Mark(BButton* button, bool isDefault);
	// Whether `view` is `button` (which may be null).
	static bool Is(const BButton* button, const BView* view);
	// Enter: invokes `button` if it is there, enabled and shown; false when it is not.
	static bool Press(BButton* button);
};

}  // namespace bekit

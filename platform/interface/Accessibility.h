// Accessibility: what the windows do for assistive technology. Nothing at all while none
// runs: the first window to show asks, on a thread of its own, whether assistive technology
// is on (AccessibilityProbe); only then is the bridge loaded (the module bekit-atk.so, so that
// none of ATK, atk-bridge or libdbus's connection code is even mapped before) and started, and from then on
// each window hands it a snapshot of itself (AccessibleTree) whenever it has drawn something
// new, and performs the actions it sends back.
//
// Threads: each call on the window's thread (or with the window locked).
#pragma once

class BMessage;
class BWindow;

namespace bekit {

class Accessibility {
public:
	// Whether the bridge runs and windows publish their snapshots.
	static bool Active();
	// A window shows for the first time.
	static void WindowShown(BWindow* window);
	// Publishes the window's snapshot, when Active().
	static void Refresh(BWindow* window);
	static void WindowClosed(BWindow* window);
	// A kMsgAccessibleAction for `window`: does what assistive technology asked of a view or
	// an item ("view", "item" and "action" fields).
	static void Perform(BWindow* window, BMessage* message);
};

}  // namespace bekit

// AccessibilityBridge: the desktop side of accessibility, as the kit sees it. The windows'
// snapshots go in; the bridge tells assistive technology what changed (names, states, focus,
// children) and sends the actions it asks for back to the windows as kMsgAccessibleAction.
// The ATK bridge (atk/) is the one implementation; Accessibility decides whether it runs.
//
// Threads: Publish and Forget from any window's thread; the bridge works on a thread of
// its own and reaches windows only through their messengers.
#pragma once

#include <SupportDefs.h>

#include <Messenger.h>

#include "AccessibleNode.h"

namespace bekit {

class AccessibilityBridge {
public:
	// Starts the bridge; false when the desktop's accessibility bus cannot be reached.
	virtual bool Start() = 0;
	// The window `window` (its looper token `token`) now looks like `tree`, the focus (if it
	// has one) on the node `focused` (0: none).
	virtual void Publish(int32 token, const BMessenger& window, AccessibleNode tree, uint64 focused) = 0;
	// The window is gone.
	virtual void Forget(int32 token) = 0;

	virtual ~AccessibilityBridge() = default;
};

}  // namespace bekit

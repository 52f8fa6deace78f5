// AccessibilityBridge: the desktop side of accessibility, as the kit sees it. The windows'
// snapshots go in; the bridge tells assistive technology what changed (names, states, focus,
// children) and hands the actions it asks for to the kit's ActionSink, which posts them to
// the windows as kMsgAccessibleAction. The ATK bridge (modules/atk/) is the one
// implementation, a module of its own that Accessibility loads only when assistive
// technology is on: the module sees nothing of the kits but this header and AccessibleNode.
//
// Threads: Publish and Forget from any window's thread; the bridge works on a thread of
// its own and calls the sink from there.
#pragma once

#include <SupportDefs.h>

#include <AccessibleNode.h>

#include <string>

namespace bekit {

class AccessibilityBridge {
public:
	// Performs `action` on the view `viewToken` (or its item `item`, -1: none) of the
	// window `windowToken`.
	using ActionSink = void (*)(int32 windowToken, int32 viewToken, int32 item,
		const std::string& action);

	// Starts the bridge; false when the desktop's accessibility bus cannot be reached.
	virtual bool Start(ActionSink sink) = 0;
	// The window whose looper token is `token` now looks like `tree`, the focus (if it has
	// one) on the node `focused` (0: none).
	virtual void Publish(int32 token, AccessibleNode tree, uint64 focused) = 0;
	// The window is gone.
	virtual void Forget(int32 token) = 0;

	virtual ~AccessibilityBridge() = default;
};

}  // namespace bekit

// What the module exports: a new bridge, not yet started.
extern "C" bekit::AccessibilityBridge* bekit_accessibility_bridge();
inline constexpr char kAccessibilityBridgeEntry[] = "bekit_accessibility_bridge";

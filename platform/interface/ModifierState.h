// The modifier keys held down, as modifiers() answers them: kept by the display backend
// from the modifier keys' own presses and releases, read from any thread.
#pragma once

#include <SupportDefs.h>

namespace bekit {

class ModifierState {
public:
	// Kit modifier bits (B_SHIFT_KEY...).
	static uint32 Current();
	// A modifier key went down or up; `bit` is its kit bit.
	static void Set(uint32 bit, bool down);
};

}  // namespace bekit

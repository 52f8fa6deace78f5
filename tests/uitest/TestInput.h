// Input as the desktop would deliver it, for tests: put in through the display contract's
// test side and handled on the display thread like any real input, on either backend.
// Coordinates are the host's pixels. Each call does nothing when the host is gone.
#pragma once

#include <SupportDefs.h>

namespace bekit::uitest {

void InjectMouseButton(int32 host, int32 x, int32 y, bool down);
void InjectMouseMove(int32 host, int32 x, int32 y);
// The wheel turned by `notchesDown` notches towards the user (negative: away), at the pointer.
void InjectWheel(int32 host, int32 notchesDown);
// A press and release: `key` is a kit key byte (B_ENTER, 'a', B_UP_ARROW...), `modifiers`
// kit modifier bits.
void InjectKey(int32 host, int32 key, uint32 modifiers);
// A function key by its raw code (B_F1_KEY ... B_F12_KEY).
void InjectFunctionKey(int32 host, int32 rawKey, uint32 modifiers);
// A size change of the host as the desktop reports it (pixels).
void InjectResize(int32 host, int32 width, int32 height);

}  // namespace bekit::uitest

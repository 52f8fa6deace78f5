// The pointer's messages as every backend sends them to a window: when, where (host pixels),
// the buttons held and the modifiers; a press adds its click count itself.
#pragma once

#include <Message.h>
#include <OS.h>

#include "ModifierState.h"

namespace bekit {

inline BMessage PointerMessage(uint32 what, int32 x, int32 y, uint32 buttons)
{
	BMessage m(what);
	m.AddInt64("when", system_time());
	m.AddPoint("where", BPoint(float(x), float(y)));
	m.AddInt32("buttons", int32(buttons));
	m.AddInt32("modifiers", int32(ModifierState::Current()));
	return m;
}

}  // namespace bekit

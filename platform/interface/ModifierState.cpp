/*
 * Keeps one process-wide mask of held modifiers in an atomic, which modifiers() reads through
 * Current().
 */
#include "ModifierState.h"

#include <InterfaceDefs.h>

#include <atomic>

namespace bekit {

namespace {

std::atomic<uint32> sModifiers{0};

}  // namespace

uint32 ModifierState::Current()
{
	return sModifiers.load();
}

void ModifierState::Set(uint32 bit, bool down)
{
	uint32 m = sModifiers.load();
	// Setting 0x2 in 0x1 gives 0x3; clearing 0x1 from 0x3 leaves 0x2.
	sModifiers.store(down ? (m | bit) : (m & ~bit));
}

}  // namespace bekit

uint32 modifiers()
{
	return bekit::ModifierState::Current();
}

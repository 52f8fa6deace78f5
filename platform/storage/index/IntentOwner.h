// Who wrote an intent (AttrIndex.h), told apart from every other process that ever runs:
// "BOOT PID STARTTIME", the boot's id, the process id and its start time in clock ticks
// after boot (from /proc), so that a later process given the same id is not taken for it.
//
// Threads: any.
#pragma once

#include <string>

namespace bekit {

class IntentOwner {
public:
	// This process.
	static const std::string& Self();
	// Whether the process an owner string names still runs (a zombie has ended).
	static bool Alive(const std::string& owner);
};

}  // namespace bekit

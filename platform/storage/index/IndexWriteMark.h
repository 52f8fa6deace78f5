// The process's mark of writing to any index: called with true when this process begins
// its first write transaction on any index, with false when it has none left. The index
// keeper marks its lock file so, and writers that wait for a database name it
// (BusyWait.h).
//
// Threads: any (the mark is an atomic, the count under a lock of its own).
#pragma once

namespace bekit {

class IndexWriteMark {
public:
	static void Set(void (*mark)(bool writing));
	// A write transaction of this process began (true) or ended (false).
	static void Writing(bool writing);
};

}  // namespace bekit

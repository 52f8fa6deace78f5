// How an index connection waits for a database another process holds.
//
// A wait that runs out marks the database as held: for a while after, each wait is only a
// short probe, so a sweep of many queries against a database locked for good (each query
// trying several statements) ends in seconds with a busy status for each, not in a wait
// of minutes. The mark is per database file and shared by the process's connections.
//
//   first wait          up to 5 s, then B_BUSY
//   within 30 s after   up to 10 ms each
//   polling             1 ms for the first 10 tries, 5 ms after
//   the index keeper    after 1 s, a wait asks whether the keeper is writing (it marks its
//                       lock file so, KeeperLauncher.h); while it is, the wait goes on with
//                       no limit (the keeper may have been stopped: SIGSTOP), the keeper
//                       named once on standard error; afterwards the rules above again
//
// Threads: any; the state of each file is guarded by a lock of its own.
#pragma once

#include <string>

struct sqlite3;

namespace bekit {

class BusyWait {
public:
	// Makes `database`, opened on the file at `path`, wait as above.
	static void Install(sqlite3* database, const std::string& path);
};

}  // namespace bekit

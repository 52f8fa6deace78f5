// Starting the index keeper (bekit-indexd) on demand: the first time a process opens an
// index of a data directory, it makes sure a keeper serves that directory, so other
// programs' changes reach the index without anyone starting it by hand.
//
// One keeper per user and data directory. It holds a write lock (an open file description
// lock, F_OFD_SETLK, with its pid as the file's content) on
//   $XDG_DATA_HOME/bekit/indexd.lock   beside the indexes it keeps, so that every process
//                                      of the user that opens them finds the same lock,
//                                      whatever its XDG_RUNTIME_DIR
// so the check here is one open and one F_OFD_GETLK; only when nobody holds the lock is the
// keeper started (it takes the lock itself and leaves at once should another win). A lock
// name that is not a regular file (a directory, a FIFO, a link) starts no keeper, said once
// per process on standard error.
// The keeper is found next to the running executable (build/bin, or the installed bin/).
// BEKIT_INDEXD=off (or 0, no) turns all of this off: correctness never depends on the
// keeper, since without its word (IndexVoucher.h) every query confirms its hits.
//
// Thread contract: Ensure is safe from any thread; it never blocks on the keeper. The
// keeper is started as a grandchild in a session of its own with /dev/null as its standard
// streams and no other descriptor, so it keeps no pipe, terminal or file of the caller open.
#pragma once

#include <string>

namespace bekit {

class KeeperLauncher {
public:
	// Starts the keeper for `dataDir` unless it runs, is disabled, or was already asked for
	// by this process.
	static void Ensure(const std::string& dataDir);
	static bool Disabled();
	// The runtime directory (the keeper leaves it out of what it watches).
	static std::string RuntimeDirectory();
	// The lock file of the keeper of `dataDir`, and its name there.
	static std::string LockPath(const std::string& dataDir);
	static constexpr const char* kLockName = "indexd.lock";
	// Why the lock at `lockPath` cannot be used ("" when it can, or is missing).
	static std::string LockProblem(const std::string& lockPath);
	// The pid holding the lock file at `lockPath` (its first byte), -1 when it is held by a
	// keeper that has not written its pid yet, or 0 when none holds it.
	static pid_t Holder(const std::string& lockPath);
	// The keeper's pid while it has a write transaction open on an index of its directory
	// (it holds the lock file's second byte then), else 0.
	static pid_t Writer(const std::string& lockPath);
	// The keeper's pid while it catches a whole tree up (it holds the third byte then):
	// a reader then confirms rather than wait for its word (IndexVoucher.h). Else 0.
	static pid_t CatchingUp(const std::string& lockPath);
	// Byte ranges of the lock file: held while the keeper runs, while it writes, and while
	// it catches a tree up.
	static constexpr off_t kRunningByte = 0;
	static constexpr off_t kWritingByte = 1;
	static constexpr off_t kCatchingUpByte = 2;
	// The keeper executable: next to this process's executable; "" when there is none.
	static std::string KeeperPath();
};

}  // namespace bekit

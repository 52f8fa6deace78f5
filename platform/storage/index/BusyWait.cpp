#include "BusyWait.h"

#include <cstdio>
#include <map>
#include <unistd.h>
#include <mutex>
#include <sqlite3.h>

#include <OS.h>

#include "HostPaths.h"
#include "KeeperLauncher.h"

namespace bekit {

namespace {

struct BusyState {
	std::mutex lock;
	bigtime_t heldAt = 0;
	bool held = false;
	std::string path;
	std::string keeperLock;  // the lock file of the keeper of the database's directory
	pid_t namedKeeper = 0;   // the keeper last said to be waited for
};

const bigtime_t kBusyTimeout = 5000000;
// How long a wait goes before it asks whether the keeper is the one writing.
const bigtime_t kKeeperPatience = 1000000;
const bigtime_t kBusyProbe = 10000;
const bigtime_t kHeldMemory = 30000000;

BusyState* BusyStateFor(const std::string& path)
{
	static std::mutex lock;
	static std::map<std::string, BusyState> states;  // nodes stay where they are
	std::lock_guard<std::mutex> guard(lock);
	BusyState* state = &states[path];
	if (state->path.empty()) {
		state->path = path;
		state->keeperLock = KeeperLauncher::LockPath(ParentPath(path));
	}
	return state;
}

// The index keeper's pid while it writes to the databases of `state`'s directory; 0 when it
// does not, or when this process is the keeper.
pid_t KeeperWriting(const BusyState* state)
{
	pid_t writer = KeeperLauncher::Writer(state->keeperLock);
	return writer == getpid() ? 0 : writer;
}

int Wait(void* data, int count)
{
	thread_local bigtime_t started = 0;
	bigtime_t now = system_time();
	if (count == 0)
		started = now;
	BusyState* state = static_cast<BusyState*>(data);
	// The keeper commits in short batches: while it writes, it is waited for however long
	// it takes (it may have been stopped), said once, and the wait goes on after it.
	if (now - started >= kKeeperPatience) {
		if (pid_t keeper = KeeperWriting(state)) {
			std::lock_guard<std::mutex> guard(state->lock);
			if (state->namedKeeper != keeper) {
				state->namedKeeper = keeper;
				fprintf(stderr,
					"bekit: waiting for the index keeper (pid %d), which is writing"
					" to %s\n",
					int(keeper), state->path.c_str());
			}
			started = now - kKeeperPatience;
			snooze(5000);
			return 1;
		}
	}
	{
		std::lock_guard<std::mutex> guard(state->lock);
		bool recentlyHeld = state->held && now - state->heldAt < kHeldMemory;
		if (now - started >= (recentlyHeld ? kBusyProbe : kBusyTimeout)) {
			state->held = true;
			state->heldAt = now;
			return 0;
		}
	}
	snooze(count < 10 ? 1000 : 5000);
	return 1;
}

}  // namespace

void BusyWait::Install(sqlite3* database, const std::string& path)
{
	sqlite3_busy_handler(database, Wait, BusyStateFor(path));
}

}  // namespace bekit

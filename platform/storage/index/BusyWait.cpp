/*
 * Gives a SQLite connection a busy handler whose patience depends on whether an earlier wait for
 * the same path ran out.
 */
#include "BusyWait.h"

#include <map>
#include <mutex>
#include <sqlite3.h>

#include <OS.h>

namespace bekit {

namespace {

struct BusyState {
	std::mutex lock;
	bigtime_t heldAt = 0;
	bool held = false;
};

const bigtime_t kBusyTimeout = 5000000;
const bigtime_t kBusyProbe = 10000;
const bigtime_t kHeldMemory = 30000000;

BusyState* BusyStateFor(const std::string& path)
{
	static std::mutex lock;
	static std::map<std::string, BusyState> states;  // nodes stay where they are
	std::lock_guard<std::mutex> guard(lock);
	return &states[path];
}

int Wait(void* data, int count)
{
	// SQLite passes count 0 on the first call for a lock, which restarts this thread's own clock.
	thread_local bigtime_t started = 0;
	bigtime_t now = system_time();
	if (count == 0)
		started = now;
	BusyState* state = static_cast<BusyState*>(data);
	{
		std::lock_guard<std::mutex> guard(state->lock);
		bool recentlyHeld = state->held && now - state->heldAt < kHeldMemory;
		if (now - started >= (recentlyHeld ? kBusyProbe : kBusyTimeout)) {
			// A failed probe renews the mark too, so the 30 s run from the latest failure, not the
			// first.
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

#include "BusyWait.h"

#include <chrono>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace bekit {

namespace {

struct BusyState {
	std::mutex lock;
	std::chrono::steady_clock::time_point heldAt;
	bool held = false;
};

const auto kBusyTimeout = std::chrono::milliseconds(5000);
const auto kBusyProbe = std::chrono::milliseconds(10);
const auto kHeldMemory = std::chrono::seconds(30);

BusyState* BusyStateFor(const std::string& path)
{
	static std::mutex lock;
	static std::map<std::string, BusyState> states;  // nodes stay where they are
	std::lock_guard<std::mutex> guard(lock);
	return &states[path];
}

int Wait(void* data, int count)
{
	thread_local std::chrono::steady_clock::time_point started;
	auto now = std::chrono::steady_clock::now();
	if (count == 0)
		started = now;
	BusyState* state = static_cast<BusyState*>(data);
	{
		std::lock_guard<std::mutex> guard(state->lock);
		bool recentlyHeld = state->held && now - state->heldAt < kHeldMemory;
		if (now - started >= (recentlyHeld ? kBusyProbe : kBusyTimeout)) {
			state->held = true;
			state->heldAt = now;
			return 0;
		}
	}
	usleep(count < 10 ? 1000 : 5000);
	return 1;
}

}  // namespace

void BusyWait::Install(sqlite3* database, const std::string& path)
{
	sqlite3_busy_handler(database, Wait, BusyStateFor(path));
}

}  // namespace bekit

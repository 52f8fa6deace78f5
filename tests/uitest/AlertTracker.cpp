/*
 * Keeps a list of open alerts for the whole process, filled by observer callbacks and read by test
 * code. One mutex guards the list, and each callback wakes the threads blocked in WaitForOpen so
 * they check it again. The observer is installed during static initialisation, and entries stay in
 * opening order, so the last is the newest.
 */
#include "AlertTracker.h"

#include "AlertObserver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace bekit::uitest {

namespace {

class Registry : public testhook::AlertObserver {
public:
	void AlertOpened(int32 looperId, const std::string& text) override
	{
		std::lock_guard<std::mutex> guard(lock);
		open.emplace_back(looperId, text);
		changed.notify_all();
	}

	void AlertClosed(int32 looperId) override
	{
		std::lock_guard<std::mutex> guard(lock);
		open.erase(std::remove_if(open.begin(), open.end(),
					   [looperId](const auto& entry) { return entry.first == looperId; }),
			open.end());
		changed.notify_all();
	}

	std::mutex lock;
	std::condition_variable changed;
	std::vector<std::pair<int32, std::string>> open;
};

// Never destroyed: alert threads may still report while exit() runs static destructors.
Registry& TheRegistry()
{
	static Registry* sRegistry = [] {
		Registry* registry = new Registry();
		testhook::AlertObserver::Install(registry);
		return registry;
	}();
	return *sRegistry;
}

// Watching from the start, before any test opens an alert.
[[maybe_unused]] const bool sInstalled = (TheRegistry(), true);

}  // namespace

int32 AlertTracker::WaitForOpen(bigtime_t timeout)
{
	Registry& r = TheRegistry();
	std::unique_lock<std::mutex> guard(r.lock);
	// The list is tested before any sleep, so an alert already open is answered at once, even with
	// a timeout of 0.
	if (!r.changed.wait_for(guard, std::chrono::microseconds(timeout),
			[&r] { return !r.open.empty(); }))
		return -1;
	// With looper 4 and then 7 open this answers 7, and 4 again once 7 has closed.
	return r.open.back().first;
}

std::string AlertTracker::TextOf(int32 looperId)
{
	Registry& r = TheRegistry();
	std::lock_guard<std::mutex> guard(r.lock);
	for (const auto& entry : r.open) {
		if (entry.first == looperId)
			return entry.second;
	}
	return std::string();
}

}  // namespace bekit::uitest

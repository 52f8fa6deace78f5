/*
 * Keeps a process-wide list of open alerts beside a history of their texts, both under one mutex.
 * Opened and Closed change the list and signal a condition variable, on which WaitForOpen sleeps
 * until the list has an entry.
 */
#include "AlertTracker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace bekit {

namespace {

struct Registry {
	std::mutex lock;
	std::condition_variable changed;
	std::vector<std::pair<int32, std::string>> open;
	std::vector<std::string> history;
};

Registry& TheRegistry()
{
	// Allocated once and never deleted, so threads still running during exit find a live mutex.
	static Registry* sRegistry = new Registry();
	return *sRegistry;
}

}  // namespace

void AlertTracker::Opened(int32 looperId, const std::string& text)
{
	Registry& r = TheRegistry();
	std::lock_guard<std::mutex> guard(r.lock);
	r.open.emplace_back(looperId, text);
	r.history.push_back(text);
	r.changed.notify_all();
}

void AlertTracker::Closed(int32 looperId)
{
	Registry& r = TheRegistry();
	std::lock_guard<std::mutex> guard(r.lock);
	r.open.erase(std::remove_if(r.open.begin(), r.open.end(),
		[looperId](const auto& entry) { return entry.first == looperId; }), r.open.end());
	r.changed.notify_all();
}

int32 AlertTracker::WaitForOpen(bigtime_t timeout)
{
	Registry& r = TheRegistry();
	std::unique_lock<std::mutex> guard(r.lock);
	// The predicate is tested before sleeping, so an alert that is already open answers at once.
	if (!r.changed.wait_for(guard, std::chrono::microseconds(timeout), [&r] { return !r.open.empty(); }))
		return -1;
	// With several alerts open, the newest wins.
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

std::vector<std::string> AlertTracker::History()
{
	Registry& r = TheRegistry();
	std::lock_guard<std::mutex> guard(r.lock);
	return r.history;
}

}  // namespace bekit

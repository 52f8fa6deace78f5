// The message codes a stand-in receives, in order, for a test thread to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <SupportDefs.h>

class Recording {
public:
	void Add(uint32 code)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fCodes.push_back(code);
		fChanged.notify_all();
	}
	// Waits (up to 10 s) until `count` codes are recorded; answers all of them.
	std::vector<uint32> WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(fMutex);
		fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fCodes.size() >= count; });
		return fCodes;
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> lock(fMutex);
		return fCodes;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<uint32> fCodes;
};

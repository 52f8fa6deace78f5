// Reaps the processes the roster starts, so that none stays a zombie, and records each exit
// in the platform trace ({"event":"exit",...}). A player that fails at once is not a failed
// launch for the caller, but the trace shows it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bekit {

class ChildReaper {
public:
	static ChildReaper& Default();

	// Takes `pid` (a child of this process, not reaped by anyone else) into care.
	void Watch(pid_t pid, const std::string& program);

private:
	ChildReaper() = default;
	void Loop();

	struct Child {
		pid_t pid;
		std::string program;
	};

	std::mutex fLock;
	std::condition_variable fWake;
	std::vector<Child> fChildren;
	bool fThreadStarted = false;
	std::chrono::steady_clock::time_point fLastWatch;
};

}  // namespace bekit

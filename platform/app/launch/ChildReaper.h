// Reaps the processes the roster starts, so that none stays a zombie, and records each exit
// in the platform trace ({"event":"exit",...}). A player that fails at once is not a failed
// launch for the caller, but the trace shows it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include <SupportDefs.h>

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
	bigtime_t fLastWatch = 0;  // system_time() of the latest Watch
};

}  // namespace bekit

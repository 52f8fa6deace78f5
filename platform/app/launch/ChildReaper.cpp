#include "ChildReaper.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

#include <OS.h>

#include "PlatformTrace.h"

namespace bekit {

ChildReaper& ChildReaper::Default()
{
	// Never destroyed: the reaper thread may still run while the process exits.
	static ChildReaper* reaper = new ChildReaper;
	return *reaper;
}

void ChildReaper::Watch(pid_t pid, const std::string& program)
{
	std::lock_guard<std::mutex> guard(fLock);
	fChildren.push_back({pid, program});
	fLastWatch = system_time();
	if (!fThreadStarted) {
		fThreadStarted = true;
		std::thread([this] { Loop(); }).detach();
	}
	fWake.notify_one();
}

void ChildReaper::Loop()
{
	// waitpid on each watched pid with WNOHANG rather than waitpid(-1): children that other
	// code of the process started are none of our business.
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		fWake.wait(lock, [this] { return !fChildren.empty(); });
		for (size_t i = 0; i < fChildren.size();) {
			int status = 0;
			pid_t done = waitpid(fChildren[i].pid, &status, WNOHANG);
			if (done == 0 || (done < 0 && errno == EINTR)) {
				i++;
				continue;
			}
			if (done > 0 && TraceEnabled()) {
				std::string line = "{\"event\":\"exit\",\"program\":"
					+ JsonString(fChildren[i].program) + ",\"pid\":" + std::to_string(done);
				if (WIFSIGNALED(status)) {
					line += ",\"status\":" + std::to_string(128 + WTERMSIG(status))
						+ ",\"signal\":" + std::to_string(WTERMSIG(status));
				} else
					line += ",\"status\":" + std::to_string(WEXITSTATUS(status));
				line += "}";
				TraceEvent(line);
			}
			// Reaped, or not ours any more (ECHILD: SIGCHLD ignored, or reaped elsewhere).
			fChildren.erase(fChildren.begin() + static_cast<std::ptrdiff_t>(i));
		}
		if (fChildren.empty())
			continue;
		// Quick while a start is fresh (a player that fails does so at once), then at ease.
		bigtime_t quiet = system_time() - fLastWatch;
		fWake.wait_for(lock, std::chrono::milliseconds(quiet < 5000000 ? 20 : 250));
	}
}

}  // namespace bekit

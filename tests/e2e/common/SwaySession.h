// A headless Wayland session for one end-to-end test: sway with its headless backend and
// Xwayland, as a user's Wayland desktop runs X11 programs. sway refuses to run as root, so
// under root (CI) the session and every program started in it run as a throwaway uid, which
// is given the test's home.
#pragma once

#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ReachablePrograms.h"

class SwaySession {
public:
	// `scratch`: a directory for the session's runtime directory and logs; `home`: the test's
	// home, handed to the throwaway uid when there is one.
	SwaySession(const std::string& scratch, const std::string& home);
	~SwaySession();

	// sway is up and has named its Xwayland display.
	bool Ok() const { return !fDisplay.empty(); }
	const std::string& Display() const { return fDisplay; }
	// The environment a program of the session gets: its Wayland and X displays and its
	// runtime directory.
	std::vector<std::string> Env() const;
	// Starts `program` in the session, as the session's user.
	bool Start(ChildProcess& child, const std::string& program,
		const std::vector<std::string>& args, const std::vector<std::string>& env,
		const std::string& outputBase) const;
	// swaymsg's answer to `-t TYPE`; empty on failure.
	std::string Message(const std::string& type);

private:
	void ReserveTakenDisplays();

	std::string fScratch;
	std::string fRuntime;
	std::string fDisplay;
	bool fThrowaway = false;
	// The build's programs the session user runs, reachable wherever the build tree is.
	mutable std::vector<std::unique_ptr<ReachablePrograms>> fPrograms;
	ChildProcess fSway;
	int fRuns = 0;
	std::vector<std::string> fReserved;
};

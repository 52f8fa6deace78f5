// Starts one desktop application with a list of files, the way its Exec line asks (%f/%u: one
// process per file, %F/%U: all in one), through GIO: no shell, each file one argument.
// When the list would not fit on a command line (ARG_MAX less the environment and a margin),
// the files go into one LaunchPlaylist handed over as the only file.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <SupportDefs.h>

typedef struct _GDesktopAppInfo GDesktopAppInfo;

namespace bekit {

class ProgramLauncher {
public:
	struct Outcome {
		std::string program;                  // the executable, as the entry names it
		std::vector<std::string> handedOver;  // the files passed, or the playlist
		bool playlist = false;
		pid_t firstPid = -1;
	};

	// B_OK once the process(es) started; B_LAUNCH_FAILED_EXECUTABLE when it cannot be
	// executed. Started children are reaped by ChildReaper.
	static status_t Launch(GDesktopAppInfo* info, const std::vector<std::string>& files,
		Outcome* outcome);

	// The program the entry runs: the first word of its Exec line, unquoted.
	static std::string ProgramOf(GDesktopAppInfo* info);

	// Bytes available for arguments on a command line started from this process.
	static size_t ArgumentSpace();

	// Startup notification: `source` answers the DESKTOP_STARTUP_ID a program started now
	// gets ("" for none). The display sets it, naming the time of the user's last click or
	// key, so the window manager brings the new program's window to the front with focus.
	using StartupIdSource = std::string (*)();
	static void SetStartupIdSource(StartupIdSource source);
};

}  // namespace bekit

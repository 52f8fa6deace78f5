// BRoster: starts other programs by signature or by file.
//
// Launch by signature, in this order:
//   0. a kit application already running with the signature receives the launch message
//      through the per-user application registry; nothing is started;
//   1. a kit application that carries the signature (an executable beside the running one or
//      on $PATH whose desktop entry says X-Bekit-Kit-App=true); it gets the launch message's
//      refs as file arguments;
//   2. a host program bound to the signature by a desktop entry (X-Bekit-Signature=SIG) in
//      $XDG_DATA_HOME/applications, $XDG_DATA_DIRS/*/applications or
//      <directory of the running executable>/../share/applications, started with the refs as
//      file arguments, Exec expanded as desktop entries prescribe (%f/%u: one process per file);
//   3. the desktop's default application for the type of the first file;
//   4. nothing: B_LAUNCH_FAILED_APP_NOT_FOUND.
// Launch by file: the file's BEOS:TYPE attribute (else the type guessed from its name and
// content) picks, first found: a desktop entry of the XDG data directories declaring that type
// (MimeType=) that is a kit application or bound to a signature; the desktop's default for the
// type; any other entry of the XDG data directories declaring it; one beside the running
// executable declaring it. None: B_LAUNCH_FAILED_NO_PREFERRED_APP. A preferred kit application that runs already
// receives B_REFS_RECEIVED with the file instead.
//
// No shell is involved: a file name is always one argument and never changes what runs.
// A file list too long for one command line is handed over as one temporary .m3u8 playlist.
// Children are reaped by bekit and inherit no descriptor beyond stdin (/dev/null), stdout
// (bekit's stderr, so a child never writes into the caller's console output) and stderr.
// Every launch, and every exit of a started child, is a line in the platform trace.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

struct entry_ref;
class BMessage;

class BRoster {
public:
	constexpr BRoster() = default;

	// `message` (typically B_REFS_RECEIVED with "refs") is what the application receives;
	// `team`, when given, receives the process id of the (first) started process.
	status_t Launch(const char* signature, BMessage* message = nullptr,
		team_id* team = nullptr) const;
	// The arguments are handed over as they are, as file arguments.
	status_t Launch(const char* signature, int argc, const char* const* args,
		team_id* team = nullptr) const;
	status_t Launch(const entry_ref* ref, const BMessage* message = nullptr,
		team_id* team = nullptr) const;

	// The executable bound to `signature`: B_OK and its ref, or B_LAUNCH_FAILED_APP_NOT_FOUND.
	status_t FindApp(const char* signature, entry_ref* app) const;
};

// The process's roster; valid from process start.
extern const BRoster* be_roster;

// The per-user application registry: every running kit application listens on a Unix socket
// in the registry directory (RegistryDirectory.h), and other programs of the same user reach
// it there with frames (RegistryFrame.h): a message for the application or for one of its
// windows, or a launch handed over by a second start.
//
// Launch modes (BEOS:APP_FLAGS): single and exclusive launch keep one instance per signature.
// The instance holds an advisory lock on "NAME@lock" for as long as it lives and listens on
// "NAME"; a second start finds the lock taken, hands its launch to the socket and is told to
// exit. A socket left by a crashed run is recognised by its free lock and replaced. Multiple
// launch listens on "NAME@PID", one socket per process.
//
// Safety: the directory is the user's own and closed to others; a peer whose uid differs
// from ours (SO_PEERCRED) is refused on either side; a frame that is too large, malformed,
// or meant for another signature is dropped with a warning on standard error. Connections
// are served side by side by one poll loop (RegistryConnection.h), at most 32 at once (the
// oldest gives way to a newcomer), each with 5 s for its whole frame: a peer that stalls,
// drips its bytes or never sends holds only its own connection, and messages and handovers
// go on around it.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>

class BApplication;
class BMessage;

namespace bekit {

class RegistryFrame;

class AppRegistry {
public:
	// What BApplication's constructor does with its identity. Reads the executable's
	// resources; a signature that differs from BEOS:APP_SIG answers B_MISMATCHED_VALUES (with
	// `error`). Otherwise registers under the launch mode of BEOS:APP_FLAGS (multiple launch
	// for an executable without resources) and installs the messenger hooks. B_OK: go on.
	// B_ALREADY_RUNNING: the launch was handed to the running instance; the caller exits 0.
	// Registry faults (an unsafe directory, ...) are warned about on standard error and
	// answer B_OK: the application still runs, unreachable from other programs.
	static status_t StartApplication(BApplication* app, const char* signature,
		std::string* error = nullptr);

	// Registers this process under `signature`. Answers as StartApplication, or the fault
	// with `error`. `launch` (may be null) is what a running instance receives on handover.
	static status_t Register(BApplication* app, const char* signature, uint32 flags,
		const BMessage* launch = nullptr, std::string* error = nullptr);
	// Stops listening and removes the socket; also done at process exit.
	static void Unregister();

	// Delivers a copy of `message` to window `target` (-1: the application) of the running
	// application `signature`. B_BAD_PORT_ID when none runs; otherwise the receiver's answer
	// (B_OK; B_BAD_INDEX for no such window; B_BAD_DATA, B_BAD_VALUE for a refused frame).
	static status_t Send(const char* signature, int32 target, const BMessage& message,
		std::string* error = nullptr);
	// Hands a launch to the running application: it activates and receives `message` when
	// one is given. B_BAD_PORT_ID when none runs.
	static status_t Launch(const char* signature, const BMessage* message,
		std::string* error = nullptr);
	static bool IsRunning(const char* signature);

	// Makes BMessenger(signature) reach other programs through the registry.
	static void InstallMessengerHooks();
	// Called on the listener's thread when a launch is handed over, to bring the
	// application's window to the front (installed by the interface kit).
	static void SetActivateHandler(void (*handler)());

	// Whether the peer of a connected Unix socket runs as our user; `why` says otherwise.
	static bool PeerAllowed(int fd, std::string* why = nullptr);
	// Hands a decoded frame to the registered application as the listener does, and answers
	// what the listener would send back.
	static status_t Deliver(const RegistryFrame& frame);

private:
	// Posts to the application's window number `target`, in order of creation; never locks
	// the application's own looper (`appId`), which may be busy with a long command.
	static status_t PostToWindow(int32 appId, int32 target, BMessage* message);
};

}  // namespace bekit

// bekit::QuitSignalWatcher: turns SIGINT and SIGTERM into B_QUIT_REQUESTED for the
// application, so that Ctrl-C ends a program by its orderly path. The signal handler only
// writes one byte to a pipe (async-signal-safe); a thread reads it and posts the message.
//
// Until Started() is called the program is still starting (its loop has not taken a
// message yet, and may be held up for good, in a blocking call): the quit request is
// posted as ever, but when the start-up has not ended 3 s after the signal, the signal
// ends the process, by its default action, as if nobody had caught it. Nothing is to be
// saved yet then. Started() comes when the application's ReadyToRun returns, or earlier
// when any other looper (a window being shown) starts its thread.
#pragma once

#include <Messenger.h>

#include <csignal>
#include <thread>

namespace bekit {

class QuitSignalWatcher {
public:
	QuitSignalWatcher();
	// Restores the previous handlers and stops the thread.
	~QuitSignalWatcher();

	// Starts watching; quit requests go to `target`. False when the pipe cannot be made.
	bool Start(const BMessenger& target);
	// The application's loop runs, or another looper does: from now on signals become
	// quit requests. For the whole process; callable from any thread.
	static void Started();
	void Stop();

	QuitSignalWatcher(const QuitSignalWatcher&) = delete;
	QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

private:
	void Watch();

	BMessenger fTarget;
	std::thread fThread;
	int fReadFd;
	struct sigaction fOldInt;
	struct sigaction fOldTerm;
	bool fRunning;
};

}  // namespace bekit

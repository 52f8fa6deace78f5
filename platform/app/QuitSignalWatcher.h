// bekit::QuitSignalWatcher: turns SIGINT and SIGTERM into B_QUIT_REQUESTED for the
// application, so that Ctrl-C ends a program by its orderly path. The signal handler only
// writes one byte to a pipe (async-signal-safe); a thread reads it and posts the message.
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

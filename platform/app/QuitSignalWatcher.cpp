#include "QuitSignalWatcher.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <unistd.h>

#include <AppDefs.h>
#include <Message.h>

#include "LooperPort.h"

namespace bekit {

namespace {

// The write end for the handler; -1 when nobody watches.
std::atomic<int> sWriteFd{-1};

// How long a start-up may go on after a signal before the signal ends the process.
constexpr std::chrono::seconds kStartGrace(3);

// Whether the program is still starting, for the whole process.
std::mutex sStartLock;
std::condition_variable sStartChanged;
bool sStarting = true;

// True once the program has started, waiting up to `grace` for it.
bool StartedWithin(std::chrono::seconds grace)
{
	std::unique_lock<std::mutex> guard(sStartLock);
	return sStartChanged.wait_for(guard, grace, [] { return !sStarting; });
}

void OnSignal(int signal)
{
	int saved = errno;
	int fd = sWriteFd.load();
	if (fd >= 0) {
		// The signal's number: both fit in a byte.
		char byte = char(signal);
		ssize_t ignored = write(fd, &byte, 1);
		(void)ignored;
	}
	errno = saved;
}

}  // namespace

QuitSignalWatcher::QuitSignalWatcher() : fReadFd(-1), fOldInt(), fOldTerm(), fRunning(false)
{}

QuitSignalWatcher::~QuitSignalWatcher()
{
	Stop();
}

bool QuitSignalWatcher::Start(const BMessenger& target)
{
	if (fRunning)
		return true;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return false;
	// A full pipe must never block the handler: further signals are redundant anyway.
	fcntl(fds[1], F_SETFL, O_NONBLOCK);
	fTarget = target;
	fReadFd = fds[0];
	sWriteFd.store(fds[1]);

	struct sigaction action = {};
	action.sa_handler = OnSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	sigaction(SIGINT, &action, &fOldInt);
	sigaction(SIGTERM, &action, &fOldTerm);

	fRunning = true;
	fThread = std::thread([this] { Watch(); });
	return true;
}

void QuitSignalWatcher::Started()
{
	{
		std::lock_guard<std::mutex> guard(sStartLock);
		sStarting = false;
	}
	sStartChanged.notify_all();
}

void QuitSignalWatcher::Stop()
{
	if (!fRunning)
		return;
	sigaction(SIGINT, &fOldInt, nullptr);
	sigaction(SIGTERM, &fOldTerm, nullptr);
	// Closing the write end makes the reader see the end of the pipe.
	close(sWriteFd.exchange(-1));
	fThread.join();
	close(fReadFd);
	fReadFd = -1;
	fRunning = false;
}

void QuitSignalWatcher::Watch()
{
	for (;;) {
		char byte;
		ssize_t n = read(fReadFd, &byte, 1);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		BMessage request(B_QUIT_REQUESTED);
		request.AddBool(kQuitFromOutside, true);
		fTarget.SendMessage(&request);
		if (!StartedWithin(kStartGrace)) {
			// The start-up is held up and will not take the request: end as an uncaught
			// signal would. There is nothing to save before a window exists.
			int signal = byte;
			struct sigaction fallback = {};
			fallback.sa_handler = SIG_DFL;
			sigemptyset(&fallback.sa_mask);
			sigaction(signal, &fallback, nullptr);
			raise(signal);
			_exit(128 + signal);
		}
	}
}

}  // namespace bekit

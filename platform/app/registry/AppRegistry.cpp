/*
 * Runs both ends of the registry's socket protocol. Register claims a name in the registry
 * directory, fills the process-wide RegistryState and starts a listener thread, whose Loop accepts
 * peers and passes finished frames through Finish to Deliver; the status Deliver returns goes back
 * to the sender. Send and Launch build a frame for Exchange, which looks for a listening instance
 * and waits for its four-byte reply. The thread reads the descriptors and the signature without
 * the state's mutex, so Stop must join it before closing or clearing them.
 */
#include "AppRegistry.h"

#include "AppIdentity.h"
#include "RegistryConnection.h"
#include "RegistryDirectory.h"
#include "RegistryFrame.h"

#include <AppFileInfo.h>
#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include "Badge.h"
#include "LooperPort.h"
#include "PollTimeout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bekit {

namespace {

// Limits each blocking send or receive on the sending side, not the exchange as a whole.
constexpr int kPeerTimeoutSeconds = 3;
// The listener's bounds: peers served at once (the oldest gives way to a newcomer), and the
// time each has for its whole frame.
constexpr size_t kMaxConnections = 32;
// In microseconds, the unit of system_time().
constexpr bigtime_t kFrameTime = 5000000;
constexpr int kHandoverAttempts = 50;  // 100 ms apart: a starting instance gets 5 s to listen

void Warn(const std::string& text)
{
	fprintf(stderr, "bekit: %s\n", text.c_str());
}

void SetTimeouts(int fd, int seconds)
{
	struct timeval tv = {seconds, 0};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// False when the path and its zero byte do not fit into sun_path: with Linux's 108 bytes, 107
// characters is the longest path accepted.
bool MakeAddress(const RegistryDirectory& directory, const std::string& name, sockaddr_un* address)
{
	std::string path = directory.PathFor(name);
	memset(address, 0, sizeof *address);
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof address->sun_path)
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

// A connection to the socket NAME, or -1 with errno set.
int ConnectTo(const RegistryDirectory& directory, const std::string& name)
{
	sockaddr_un address;
	if (!MakeAddress(directory, name, &address)) {
		errno = ENAMETOOLONG;
		return -1;
	}
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
		// close() can overwrite errno, which has to keep the reason connect() failed.
		int e = errno;
		close(fd);
		errno = e;
		return -1;
	}
	SetTimeouts(fd, kPeerTimeoutSeconds);
	return fd;
}

// Multiple-launch instances of a signature: "NAME@PID".
std::vector<std::string> InstanceNames(const RegistryDirectory& directory, const std::string& base)
{
	std::vector<std::string> names;
	// A fresh descriptor, because closedir() closes the one given to fdopendir(); the directory's
	// own Fd() stays open and its read position untouched.
	int fd = openat(directory.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return names;
	DIR* dir = fdopendir(fd);
	if (dir == nullptr) {
		close(fd);
		return names;
	}
	std::string prefix = base + "@";
	while (dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
			continue;
		// Only digits may follow the prefix: for base "x", "x@412" is an instance while "x@lock"
		// is the lock file.
		if (name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
			names.push_back(name);
	}
	closedir(dir);
	return names;
}

// Sends one frame to whichever instance of `signature` answers; its reply, or B_BAD_PORT_ID.
status_t Exchange(const char* signature, const RegistryFrame& frame, std::string* error)
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	RegistryDirectory directory;
	std::string why;
	if (status_t status = directory.Open(RegistryDirectory::Missing::kFail, &why); status != B_OK) {
		// A missing directory only means nothing runs; an unsafe one is worth saying.
		if (status == B_PERMISSION_DENIED)
			Warn(why);
		if (error != nullptr)
			*error = why;
		return B_BAD_PORT_ID;
	}
	std::string base = RegistryDirectory::SocketName(signature);
	// The plain name goes first, so a single-launch instance is tried before the numbered ones,
	// which follow in readdir order.
	std::vector<std::string> candidates = {base};
	for (const std::string& name : InstanceNames(directory, base))
		candidates.push_back(name);
	for (const std::string& name : candidates) {
		int fd = ConnectTo(directory, name);
		if (fd < 0)
			continue;
		std::string peer;
		if (!AppRegistry::PeerAllowed(fd, &peer)) {
			close(fd);
			Warn("not sending to " + std::string(signature) + ": " + peer);
			continue;
		}
		// The first accepted peer settles the result. A failed send or a missing reply does not
		// move on to the next candidate, since the frame may already have been acted on.
		status_t status = frame.Write(fd);
		// Stays B_IO_ERROR when the peer closes, or a receive times out, before all four bytes
		// have come.
		int32 reply = B_IO_ERROR;
		if (status == B_OK) {
			uint8 bytes[4];
			size_t got = 0;
			while (got < sizeof bytes) {
				ssize_t n = recv(fd, bytes + got, sizeof bytes - got, 0);
				if (n < 0 && errno == EINTR)
					continue;
				if (n <= 0)
					break;
				got += size_t(n);
			}
			// The reply is little-endian whatever the host's byte order: FE FF FF FF gives -2.
			if (got == sizeof bytes)
				reply = int32(uint32(bytes[0]) | (uint32(bytes[1]) << 8) | (uint32(bytes[2]) << 16)
					| (uint32(bytes[3]) << 24));
			else if (error != nullptr)
				*error = std::string("no answer from ") + signature;
		} else {
			reply = status;
			if (error != nullptr)
				*error = std::string("cannot send to ") + signature;
		}
		close(fd);
		return reply;
	}
	if (error != nullptr)
		*error = std::string("no application with signature ") + signature + " is running";
	return B_BAD_PORT_ID;
}

// The registration of this process. `owner` is the pid that registered, or -1 when none is in
// force, and tells a forked child from the process that owns the thread and the socket.
// Descriptors are -1 while closed.
struct RegistryState {
	std::mutex mutex;
	pid_t owner = -1;
	std::string signature;
	int32 appId = -1;
	BMessenger appMessenger;
	RegistryDirectory directory;
	std::string socketName;
	dev_t socketDevice = 0;
	ino_t socketInode = 0;
	int listenFd = -1;
	int lockFd = -1;
	int wakeFd = -1;
	// Held by pointer so a forked child can simply forget it: destroying a joinable std::thread
	// would call std::terminate.
	std::thread* thread = nullptr;
	// Stop leaves this alone, so a handler set before Register, which calls Stop first, stays in
	// force.
	void (*activate)() = nullptr;

	~RegistryState() { Stop(); }

	void Stop();
	void Finish(RegistryConnection& connection, RegistryConnection::Progress progress,
		const RegistryFrame& frame, status_t status, const std::string& why);
	void Loop();
};

RegistryState& State()
{
	// Built on first use and destroyed at normal process exit, where the destructor's Stop ends
	// the listener and removes the socket.
	static RegistryState sState;
	return sState;
}

// Does nothing unless this process registered, so repeated calls are harmless. It must not be
// called on the listener's thread, which it joins.
void RegistryState::Stop()
{
	std::thread* listener = nullptr;
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (owner != getpid()) {
			// A forked child inherited the state: the socket and the thread are the parent's.
			thread = nullptr;
			return;
		}
		if (wakeFd >= 0) {
			// An eventfd takes an eight-byte count; any nonzero value makes it readable and so
			// ends the wait in Loop.
			uint64 one = 1;
			if (write(wakeFd, &one, sizeof one) < 0)
				Warn("cannot wake the registry listener");
		}
		listener = thread;
		thread = nullptr;
	}
	// Joined with the mutex released: the listener may be about to take it in Deliver, and holding
	// it here would leave both threads waiting for each other.
	if (listener != nullptr) {
		listener->join();
		delete listener;
	}
	std::lock_guard<std::mutex> guard(mutex);
	if (listenFd >= 0) {
		// Only our own socket goes: never a successor's that took the name.
		struct stat st;
		if (fstatat(directory.Fd(), socketName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
			&& st.st_dev == socketDevice && st.st_ino == socketInode)
			unlinkat(directory.Fd(), socketName.c_str(), 0);
		close(listenFd);
		listenFd = -1;
	}
	if (lockFd >= 0) {
		// The launch lock is given up only after the socket file is gone, so a new start that gets
		// the lock cannot have its own socket removed by this run.
		close(lockFd);
		lockFd = -1;
	}
	if (wakeFd >= 0) {
		close(wakeFd);
		wakeFd = -1;
	}
	// From here Deliver answers B_NO_INIT, and another Stop returns at its owner check.
	owner = -1;
	signature.clear();
	appId = -1;
	appMessenger = BMessenger();
}

// Answers a connection that is done with, after the warning its outcome deserves.
void RegistryState::Finish(RegistryConnection& connection, RegistryConnection::Progress progress,
	const RegistryFrame& frame, status_t status, const std::string& why)
{
	if (progress == RegistryConnection::kQuiet)
		return;  // the peer only looked whether we run
	// A whole frame is answered with Deliver's result; the status passed in counts only for a
	// refused one.
	if (progress == RegistryConnection::kFrame)
		status = AppRegistry::Deliver(frame);
	else
		Warn("dropped a frame sent to " + signature + ": " + why);
	// Worth a warning only after a successful delivery: the sender then sees a failure for a
	// message that did arrive.
	if (!connection.Answer(status) && status == B_OK)
		Warn("could not answer a sender of " + signature);
}

// Body of the listener thread. Each round waits, serves the peers it already has, then accepts new
// ones. It ends when Stop signals wakeFd or poll() fails.
void RegistryState::Loop()
{
	std::vector<std::unique_ptr<RegistryConnection>> connections;  // oldest first
	bool warnedFull = false;
	std::vector<pollfd> fds;
	while (true) {
		// Slots 0 and 1 are fixed, so connection i is found at fds[i + 2]. Peers accepted later in
		// this round are polled from the next one on.
		fds.assign({{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}});
		bigtime_t next = B_INFINITE_TIMEOUT;
		for (const auto& connection : connections) {
			fds.push_back({connection->Fd(), POLLIN, 0});
			// The earliest deadline bounds the wait, so a silent peer expires even when nothing
			// else happens. Without connections the timeout stays -1 and poll() waits
			// indefinitely.
			next = std::min(next, connection->Deadline());
		}
		int timeout = -1;
		if (next != B_INFINITE_TIMEOUT)
			timeout = PollTimeoutUntil(next);
		if (poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
			if (errno == EINTR)
				continue;
			Warn(std::string("registry listener stops: ") + strerror(errno));
			return;
		}
		if (fds[1].revents != 0)
			return;

		bigtime_t now = system_time();
		std::vector<std::unique_ptr<RegistryConnection>> open;
		for (size_t i = 0; i < connections.size(); i++) {
			RegistryConnection& connection = *connections[i];
			RegistryFrame frame;
			status_t status = B_OK;
			std::string why;
			RegistryConnection::Progress progress = RegistryConnection::kPending;
			// Any event counts, not just POLLIN: a peer that hung up may report POLLHUP or
			// POLLERR, and skipping those would make poll() return at once, round after round,
			// until the deadline.
			if (fds[i + 2].revents != 0)
				progress = connection.Read(&frame, &status, &why);
			// Tested after the read, so a frame completed right at its deadline is still
			// delivered.
			if (progress == RegistryConnection::kPending && now >= connection.Deadline()) {
				status = connection.Expire(&why);
				progress = RegistryConnection::kRefused;
			}
			if (progress == RegistryConnection::kPending)
				open.push_back(std::move(connections[i]));
			else
				Finish(connection, progress, frame, status, why);
		}
		// After the swap `open` holds the old list, and the finished connections in it are
		// destroyed at the end of this round.
		connections.swap(open);
		// Allows one warning per crowded spell: the flag is set at the first drop and cleared once
		// a round leaves a place free.
		if (connections.size() < kMaxConnections)
			warnedFull = false;

		if ((fds[0].revents & POLLIN) == 0)
			continue;
		// Everyone waiting is taken in: a peer that never sends must not keep others queued.
		while (true) {
			// The listening socket is nonblocking, so an empty queue fails with EAGAIN and ends
			// this inner loop. The accepted socket needs its own flag, as Linux does not pass it
			// on; a blocking one could stall every other peer.
			int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
			if (fd < 0) {
				// Out of descriptors, the oldest peer makes room; otherwise the queue is empty.
				if ((errno == EMFILE || errno == ENFILE) && !connections.empty()) {
					connections.front()->Answer(B_BUSY);
					connections.erase(connections.begin());
					continue;
				}
				if (errno == EINTR || errno == ECONNABORTED)
					continue;
				break;
			}
			std::string why;
			if (!AppRegistry::PeerAllowed(fd, &why)) {
				Warn("refused a connection to " + signature + ": " + why);
				// No RegistryConnection has been made for this descriptor yet, so it is closed
				// here.
				close(fd);
				continue;
			}
			if (connections.size() >= kMaxConnections) {
				if (!warnedFull)
					Warn("more than " + std::to_string(kMaxConnections) + " connections to "
						+ signature + " at once; the oldest are dropped");
				warnedFull = true;
				connections.front()->Answer(B_BUSY);
				connections.erase(connections.begin());
			}
			// The frame's time runs from acceptance, not from its first byte.
			connections.push_back(
				std::make_unique<RegistryConnection>(fd, system_time() + kFrameTime));
		}
	}
}

bool HookIsRunning(const char* signature)
{
	return AppRegistry::IsRunning(signature);
}

status_t HookSend(const char* signature, int32 target, const BMessage& message)
{
	// The hook returns only a status, so the error sentence ends here.
	std::string error;
	return AppRegistry::Send(signature, target, message, &error);
}

}  // namespace

bool AppRegistry::PeerAllowed(int fd, std::string* why)
{
	struct ucred credentials;
	socklen_t length = sizeof credentials;
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| length != sizeof credentials) {
		if (why != nullptr)
			*why = std::string("cannot learn the peer's user: ") + strerror(errno);
		return false;
	}
	// The uids must be equal, with no exception for root: a peer with uid 0 is refused by a
	// process running as uid 1000.
	if (credentials.uid != geteuid()) {
		if (why != nullptr) {
			*why = "peer runs as uid " + std::to_string(credentials.uid) + " (process "
				+ std::to_string(credentials.pid) + "), not as uid " + std::to_string(geteuid());
		}
		return false;
	}
	return true;
}

status_t AppRegistry::Deliver(const RegistryFrame& frame)
{
	BMessage message;
	bool hasMessage = !frame.message.empty();
	if (hasMessage && frame.Unflatten(&message) != B_OK) {
		Warn("dropped a frame for " + frame.signature + ": its message does not unflatten");
		return B_BAD_DATA;
	}
	RegistryState& state = State();
	std::unique_lock<std::mutex> guard(state.mutex);
	// Covers both a process that has not registered and a forked child that inherited the state.
	if (state.owner != getpid())
		return B_NO_INIT;
	// MIME types ignore case, so a frame for "application/x-foo" is accepted by
	// "application/x-Foo".
	if (strcasecmp(frame.signature.c_str(), state.signature.c_str()) != 0) {
		Warn("dropped a frame for " + frame.signature + " that reached " + state.signature);
		return B_MISMATCHED_VALUES;
	}
	// Marks the request as coming from another program. A mark the sender already set is kept,
	// since AddBool would append a second value.
	if (hasMessage && message.what == B_QUIT_REQUESTED && !message.HasBool(kQuitFromOutside))
		message.AddBool(kQuitFromOutside, true);
	// Copied so the mutex can be released before calling out: the handler and the sends may take
	// long or come back into the registry, and this mutex is not recursive.
	int32 appId = state.appId;
	BMessenger app = state.appMessenger;
	void (*activate)() = state.activate;
	guard.unlock();

	if (frame.kind == RegistryFrame::kLaunch) {
		if (activate != nullptr)
			activate();
		// A launch without a message counts as a success even when no handler is set.
		return hasMessage ? app.SendMessage(&message) : B_OK;
	}
	if (frame.target < 0)
		return app.SendMessage(&message);
	return PostToWindow(appId, frame.target, &message);
}

status_t AppRegistry::PostToWindow(int32 appId, int32 target, BMessage* message)
{
	int32 index = 0;
	for (int32 id : BLooper::bekit_Loopers()) {
		// The application's own looper may be busy with a long command: never lock it here.
		if (id == appId)
			continue;
		// The ids are a snapshot, so a looper may have quit since; locking by id gives null
		// instead of touching a deleted object.
		BLooper* looper = BLooper::bekit_LockLooper(id);
		if (looper == nullptr)
			continue;
		// The index advances only for windows. With the loopers window, plain looper, window,
		// target 1 is the second window.
		if (looper->bekit_IsWindow() && index++ == target) {
			status_t status = looper->PostMessage(message);
			looper->Unlock();
			return status;
		}
		looper->Unlock();
	}
	return B_BAD_INDEX;
}

// Takes the launch lock, replaces the old socket, listens, and only then starts the thread.
// `owner` is set after the last step that returns a fault, so until then `fail` does the closing
// and Stop would find nothing registered.
status_t AppRegistry::Register(BApplication* app, const char* signature, uint32 flags,
	const BMessage* launch, std::string* error)
{
	if (app == nullptr || signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	// Called before the mutex is taken, because Stop locks it itself and waits for the previous
	// listener.
	Unregister();
	RegistryState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	auto fail = [&](status_t status, const std::string& why) {
		if (error != nullptr)
			*error = why;
		if (state.lockFd >= 0) {
			close(state.lockFd);
			state.lockFd = -1;
		}
		if (state.listenFd >= 0) {
			close(state.listenFd);
			state.listenFd = -1;
		}
		return status;
	};

	status_t status = state.directory.Open(RegistryDirectory::Missing::kCreate, error);
	if (status != B_OK)
		return status;
	std::string base = RegistryDirectory::SocketName(signature);
	// Any mode other than B_MULTIPLE_LAUNCH takes the lock; the mask keeps the other flag bits out
	// of the comparison.
	bool single = (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
	// Process 412 listens on "NAME@412" under multiple launch, the form InstanceNames searches
	// for.
	std::string name = single ? base : base + "@" + std::to_string(getpid());

	if (single) {
		std::string lockName = base + "@lock";
		state.lockFd = openat(state.directory.Fd(), lockName.c_str(),
			O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (state.lockFd < 0)
			return fail(bekit_status_from_errno(errno),
				"cannot open " + state.directory.Path() + "/" + lockName + ": " + strerror(errno));
		// LOCK_NB reports a held lock as EWOULDBLOCK at once. Other errors are real faults and say
		// nothing about another instance.
		if (flock(state.lockFd, LOCK_EX | LOCK_NB) != 0) {
			if (errno != EWOULDBLOCK)
				return fail(bekit_status_from_errno(errno),
					"cannot lock " + lockName + ": " + strerror(errno));
			close(state.lockFd);
			state.lockFd = -1;
			// Another instance runs (or is starting): hand the launch over.
			RegistryFrame frame;
			frame.kind = RegistryFrame::kLaunch;
			frame.signature = signature;
			if (launch != nullptr && frame.SetMessage(*launch) != B_OK)
				return fail(B_BAD_VALUE, "the launch message cannot be flattened");
			std::string why;
			for (int attempt = 0; attempt < kHandoverAttempts; attempt++) {
				status = Exchange(signature, frame, &why);
				if (status == B_OK)
					return B_ALREADY_RUNNING;
				// Exchange gives B_BAD_PORT_ID when it reached nobody, as when the lock's holder
				// is not listening yet, so that is tried again. After another status the launch
				// may already have arrived, and repeating it could hand it over twice.
				if (status != B_BAD_PORT_ID)
					return fail(status,
						"the running instance of " + std::string(signature)
							+ " refused the launch: "
							+ (why.empty() ? bekit_status_description(status) : why));
				usleep(100 * 1000);
			}
			return fail(B_TIMED_OUT,
				"an instance of " + std::string(signature)
					+ " holds the launch lock but does not answer");
		}
	}

	// We own the name: whatever socket is left there belongs to a run that ended.
	unlinkat(state.directory.Fd(), name.c_str(), 0);
	sockaddr_un address;
	if (!MakeAddress(state.directory, name, &address))
		return fail(B_NAME_TOO_LONG, "socket path too long");
	state.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (state.listenFd < 0)
		return fail(bekit_status_from_errno(errno),
			std::string("cannot create a socket: ") + strerror(errno));
	// The backlog of 64, twice the number of peers served at once, holds callers while the loop is
	// busy.
	if (bind(state.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		|| listen(state.listenFd, int(2 * kMaxConnections)) != 0)
		return fail(bekit_status_from_errno(errno),
			"cannot listen on " + state.directory.Path() + "/" + name + ": " + strerror(errno));
	// Device and inode let Stop tell this socket file from one bound later under the same name.
	struct stat st;
	if (fstatat(state.directory.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
		state.socketDevice = st.st_dev;
		state.socketInode = st.st_ino;
	}
	state.wakeFd = eventfd(0, EFD_CLOEXEC);
	if (state.wakeFd < 0)
		return fail(bekit_status_from_errno(errno),
			std::string("cannot create an event: ") + strerror(errno));

	// Filled in before the thread starts, since Loop and Finish read the signature without
	// locking. A frame that arrives at once waits in Deliver for the mutex still held here.
	state.owner = getpid();
	state.signature = signature;
	state.socketName = name;
	state.appId = app->bekit_Id();
	state.appMessenger = BMessenger(app);
	state.thread = new std::thread([&state] { state.Loop(); });
	return B_OK;
}

void AppRegistry::Unregister()
{
	State().Stop();
}

status_t AppRegistry::StartApplication(BApplication* app, const char* signature, std::string* error)
{
	const AppIdentity& identity = ReadOwnResources();
	if (identity.status != B_OK && identity.status != B_NAME_NOT_FOUND)
		Warn("ignoring the executable's resources: " + identity.error);
	std::string why;
	if (!SignatureMatches(identity, signature, &why)) {
		if (error != nullptr)
			*error = why;
		return B_MISMATCHED_VALUES;
	}
	// Installed before registering, so a program whose registration fails can still send to
	// others.
	InstallMessengerHooks();
	status_t status = Register(app, signature, identity.LaunchFlags(), nullptr, &why);
	if (status == B_OK || status == B_ALREADY_RUNNING)
		return status;
	Warn(why + "; other programs cannot reach " + signature);
	return B_OK;
}

status_t AppRegistry::Send(const char* signature, int32 target, const BMessage& message,
	std::string* error)
{
	// -1 means the application and 0 upwards number its windows; nothing lies below that.
	if (signature == nullptr || target < -1)
		return B_BAD_VALUE;
	RegistryFrame frame;
	frame.kind = RegistryFrame::kDeliver;
	frame.target = target;
	frame.signature = signature;
	status_t status = frame.SetMessage(message);
	if (status != B_OK)
		return status;
	return Exchange(signature, frame, error);
}

status_t AppRegistry::Launch(const char* signature, const BMessage* message, std::string* error)
{
	if (signature == nullptr)
		return B_BAD_VALUE;
	RegistryFrame frame;
	frame.kind = RegistryFrame::kLaunch;
	frame.signature = signature;
	if (message != nullptr && frame.SetMessage(*message) != B_OK)
		return B_BAD_VALUE;
	// Tried once, unlike the handover in Register: no held lock suggests that an instance is about
	// to listen.
	return Exchange(signature, frame, error);
}

bool AppRegistry::IsRunning(const char* signature)
{
	if (signature == nullptr || signature[0] == '\0')
		return false;
	// A directory handle of its own, so the question can be asked without registering and without
	// the state's mutex.
	RegistryDirectory directory;
	if (directory.Open(RegistryDirectory::Missing::kFail, nullptr) != B_OK)
		return false;
	std::string base = RegistryDirectory::SocketName(signature);
	std::vector<std::string> candidates = {base};
	for (const std::string& name : InstanceNames(directory, base))
		candidates.push_back(name);
	for (const std::string& name : candidates) {
		int fd = ConnectTo(directory, name);
		// A socket file alone proves nothing, as a crashed run leaves one behind; a successful
		// connect shows that someone listens. Closing without sending a byte keeps the visit free
		// of side effects.
		if (fd >= 0) {
			bool ours = PeerAllowed(fd, nullptr);
			close(fd);
			if (ours)
				return true;
		}
	}
	return false;
}

void AppRegistry::InstallMessengerHooks()
{
	SetRemoteMessengerHooks(RemoteMessengerHooks{HookIsRunning, HookSend}, {});
}

void AppRegistry::SetActivateHandler(void (*handler)())
{
	RegistryState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	// Takes effect with the next launch delivered; a Deliver that has already copied the old
	// pointer still calls that one.
	state.activate = handler;
}

}  // namespace bekit

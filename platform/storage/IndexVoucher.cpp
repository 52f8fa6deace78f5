#include "IndexVoucher.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <OS.h>

#include "HostPaths.h"
#include "KeeperLauncher.h"
#include "PathMapping.h"
#include "PollTimeout.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

bool Off(const char* name)
{
	const char* value = getenv(name);
	return value
		&& (strcmp(value, "off") == 0 || strcmp(value, "0") == 0 || strcmp(value, "no") == 0);
}

// Whether `pid` is stopped (SIGSTOP, or held by a tracer), or gone.
bool Stopped(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return true;
	char text[512];
	ssize_t length = read(fd, text, sizeof text - 1);
	close(fd);
	if (length <= 0)
		return true;
	text[length] = '\0';
	// "pid (command) state ...": the command may hold anything, so after its last ')'.
	const char* end = strrchr(text, ')');
	if (!end || end[1] != ' ')
		return true;
	char state = end[2];
	return state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

// The connection to the keeper, kept for the process.
struct Connection {
	std::mutex lock;
	int fd = -1;
	std::string dataDir;
	pid_t keeper = 0;
	pid_t owner = 0;           // the process that connected: a child of fork() connects anew
	bigtime_t quietUntil = 0;  // the keeper did not answer: not asked again before

	void Close()
	{
		if (fd >= 0)
			close(fd);
		fd = -1;
	}

	bool Usable(const std::string& dir) const
	{
		return fd >= 0 && dataDir == dir && owner == getpid();
	}

	bool Open(const std::string& dir)
	{
		Close();
		dataDir = dir;
		std::string path = dir + "/" + IndexVoucher::kSocketName;
		struct sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		if (path.size() >= sizeof address.sun_path)
			return false;
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return false;
		if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
			Close();
			return false;
		}
		// Only the keeper holding the lock, of this user, speaks for the index.
		struct ucred peer = {};
		socklen_t size = sizeof peer;
		pid_t holder = KeeperLauncher::Holder(KeeperLauncher::LockPath(dir));
		if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()
			|| holder <= 0 || peer.pid != holder) {
			Close();
			return false;
		}
		keeper = holder;
		owner = getpid();
		return true;
	}

	bool CatchingUp() const
	{
		return KeeperLauncher::CatchingUp(KeeperLauncher::LockPath(dataDir)) != 0;
	}

	// The keeper's answer to `request`; false when there is none: the connection ended, the
	// keeper is stopped, or kWait passed.
	bool Exchange(const std::string& request, std::string* answer)
	{
		if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
			return false;
		bigtime_t deadline = system_time() + IndexVoucher::kWait;
		for (;;) {
			struct pollfd wait = {fd, POLLIN, 0};
			bigtime_t slice = std::min(deadline, system_time() + IndexVoucher::kSlice);
			int ready = poll(&wait, 1, PollTimeoutUntil(slice));
			if (ready < 0 && errno == EINTR)
				continue;
			if (ready < 0
				|| (ready == 0 && (system_time() >= deadline || Stopped(keeper) || CatchingUp())))
				return false;
			if (ready == 0)
				continue;
			char buffer[65536];
			ssize_t length = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
			if (length <= 0)
				return false;
			answer->assign(buffer, size_t(length));
			return true;
		}
	}
};

Connection& TheConnection()
{
	static Connection* connection = new Connection;  // used until the process ends
	return *connection;
}

}  // namespace

bool IndexVoucher::Ask(const VolumeInfo& volume)
{
	fVouched = false;
	fTop.clear();
	fOutside.clear();
	if (KeeperLauncher::Disabled() || Off("BEKIT_VOUCHER"))
		return false;
	std::string dataDir = DataDirectory() + "/bekit";
	Connection& connection = TheConnection();
	std::string answer;
	{
		std::lock_guard<std::mutex> guard(connection.lock);
		if (system_time() < connection.quietUntil && connection.dataDir == dataDir)
			return false;
		if (connection.fd >= 0 && connection.owner != getpid()) {
			// Inherited through fork(): the parent's; answers on it could be the parent's.
			close(connection.fd);
			connection.fd = -1;
		}
		bool reused = connection.Usable(dataDir);
		if (!reused && !connection.Open(dataDir))
			return false;
		// Busy with a long walk, it would answer late, and no for that tree.
		if (connection.CatchingUp())
			return false;
		bool answered = connection.Exchange(volume.root, &answer);
		if (!answered && reused) {
			// The keeper may have been replaced since: one new connection.
			answered = connection.Open(dataDir) && connection.Exchange(volume.root, &answer);
		}
		if (!answered) {
			// A late answer must not be taken for the next request's.
			connection.Close();
			connection.quietUntil = system_time() + kRetry;
			return false;
		}
	}
	bool vouched = false;
	std::string space;
	if (!ParseAnswer(answer, &vouched, &space, &fTop, &fOutside) || !vouched || space == "?"
		|| space != MountNamespace())
		return false;
	fVouched = true;
	return true;
}

bool IndexVoucher::Covers(std::string_view path) const
{
	if (!fVouched || path.size() < fTop.size() || path.compare(0, fTop.size(), fTop) != 0)
		return false;
	std::string_view rest = path.substr(fTop.size());
	if (!rest.empty() && rest.front() != '/' && fTop != "/")
		return false;
	// No directory or file below the top whose name starts with '.'.
	for (size_t at = 0; at < rest.size(); at++)
		if ((at == 0 ? fTop == "/" : rest[at - 1] == '/') && rest[at] == '.')
			return false;
	if (fOutside.empty())
		return true;
	std::string full(path);
	for (const std::string& outside : fOutside)
		if (PathIsWithin(full, outside))
			return false;
	return true;
}

std::string IndexVoucher::Answer(bool vouched, const std::string& top,
	const std::vector<std::string>& outside)
{
	if (!vouched)
		return "0\n";
	std::string text = "1\n" + MountNamespace() + "\n" + top + "\n";
	for (const std::string& path : outside)
		text += path + "\n";
	return text;
}

bool IndexVoucher::ParseAnswer(const std::string& text, bool* vouched, std::string* space,
	std::string* top, std::vector<std::string>* outside)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
		lines.emplace_back(text, start, end - start);
	if (start != text.size() || lines.empty() || (lines[0] != "0" && lines[0] != "1"))
		return false;
	*vouched = lines[0] == "1";
	if (!*vouched)
		return true;
	if (lines.size() < 3 || lines[2].empty() || lines[2][0] != '/')
		return false;
	*space = lines[1];
	*top = lines[2];
	outside->assign(lines.begin() + 3, lines.end());
	return true;
}

std::string IndexVoucher::MountNamespace()
{
	char link[PATH_MAX];
	ssize_t length = readlink("/proc/self/ns/mnt", link, sizeof link - 1);
	return length > 0 ? std::string(link, size_t(length)) : std::string("?");
}

}  // namespace bekit

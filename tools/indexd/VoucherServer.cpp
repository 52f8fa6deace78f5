/*
 * Answers requests on a local socket from inside a poll loop that the caller runs. AddTo appends
 * the listening descriptor and then the clients in fClients order, and Handle matches the results
 * by position, so fClients must not change between the two calls. Handle serves the known clients
 * before it accepts new ones, which have no entry in the array yet.
 */
#include "VoucherServer.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <Errors.h>

#include "HostPaths.h"
#include "IndexVoucher.h"

VoucherServer::~VoucherServer()
{
	for (int client : fClients)
		close(client);
	if (fListen >= 0) {
		close(fListen);
		unlink(fPath.c_str());
	}
}

status_t VoucherServer::Open(const std::string& dataDir)
{
	fPath = dataDir + "/" + bekit::IndexVoucher::kSocketName;
	struct sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	// The copy below includes the ending NUL, so a path that exactly fills sun_path is already too
	// long.
	if (fPath.size() >= sizeof address.sun_path)
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, fPath.c_str(), fPath.size() + 1);
	fListen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fListen < 0)
		return bekit::StatusFromErrno(errno);
	// bind fails when the file exists, even if nobody listens on it any more.
	unlink(fPath.c_str());
	if (bind(fListen, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0
		|| listen(fListen, 64) != 0) {
		status_t status = bekit::StatusFromErrno(errno);
		close(fListen);
		fListen = -1;
		return status;
	}
	return B_OK;
}

void VoucherServer::AddTo(std::vector<struct pollfd>* fds) const
{
	// poll skips a negative descriptor, so a closed listener still holds place 0 and the clients
	// start at 1.
	fds->push_back({fListen, short(fListen >= 0 ? POLLIN : 0), 0});
	for (int client : fClients)
		fds->push_back({client, POLLIN, 0});
}

void VoucherServer::Handle(const struct pollfd* fds, const Answerer& answer)
{
	std::vector<int> kept;
	for (size_t i = 0; i < fClients.size(); i++) {
		int client = fClients[i];
		short events = fds[i + 1].revents;
		// A hangup or an error counts as an event too; recv then reports it and the client is
		// closed.
		if (!events) {
			kept.push_back(client);
			continue;
		}
		// One byte more than PATH_MAX: with 4096, a request of 4096 bytes is answered, while one
		// that fills all 4097 counts as cut short.
		char buffer[PATH_MAX + 1];
		ssize_t length = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
		if (length < 0 && (errno == EAGAIN || errno == EINTR)) {
			kept.push_back(client);
			continue;
		}
		if (length <= 0) {
			close(client);
			continue;
		}
		// A request cut short (longer than any path) names no tree.
		std::string reply = size_t(length) >= sizeof buffer
			? bekit::IndexVoucher::Answer(false, "", {})
			: answer(std::string(buffer, size_t(length)));
		// A client that has gone must not raise SIGPIPE, and one that does not read its answers
		// must not stall the loop; both are dropped.
		if (send(client, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
			close(client);
			continue;
		}
		kept.push_back(client);
	}
	fClients = std::move(kept);
	if (fds[0].revents & POLLIN) {
		for (;;) {
			int client = accept4(fListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
			if (client < 0)
				break;
			struct ucred peer = {};
			socklen_t size = sizeof peer;
			if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
				|| peer.uid != geteuid()) {
				close(client);
				continue;
			}
			if (fClients.size() >= kMaxClients) {
				// New clients are appended and `kept` preserves the order, so the front is the
				// oldest.
				close(fClients.front());
				fClients.erase(fClients.begin());
			}
			fClients.push_back(client);
		}
	}
}

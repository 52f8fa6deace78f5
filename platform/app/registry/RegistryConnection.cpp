/*
 * Takes one frame off a non-blocking socket in steps, keeping the partial prefix and body in the
 * object between calls. Read fills the 8-byte prefix first, has RegistryFrame::DecodePrefix turn
 * it into the body length, then gathers the body and passes it to DecodeBody once it is complete.
 * Read relies on the constructor having made the descriptor non-blocking, since it passes recv no
 * flags.
 */
#include "RegistryConnection.h"

#include "RegistryFrame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bekit {

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

RegistryConnection::RegistryConnection(int fd, bigtime_t deadline) : fFd(fd), fDeadline(deadline)
{
	int flags = fcntl(fd, F_GETFL);
	if (flags >= 0)
		fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

RegistryConnection::~RegistryConnection()
{
	if (fFd >= 0)
		close(fFd);
}

RegistryConnection::Progress RegistryConnection::Refuse(status_t code, const std::string& reason,
	status_t* status, std::string* why)
{
	*status = code;
	*why = reason;
	return kRefused;
}

RegistryConnection::Progress RegistryConnection::Read(RegistryFrame* frame, status_t* status,
	std::string* why)
{
	// Below 8 prefix bytes the data goes to fPrefix, from then on to fBody. Asking only for what
	// is still lacking keeps recv from reading past the frame.
	bool inPrefix = fPrefixBytes < sizeof fPrefix;
	uint8* into;
	size_t room;
	if (inPrefix) {
		into = fPrefix + fPrefixBytes;
		room = sizeof fPrefix - fPrefixBytes;
	} else {
		size_t at = fBody.size();
		room = std::min<size_t>(fBodyLength - at, kChunk);
		fBody.resize(at + room);
		into = fBody.data() + at;
	}
	ssize_t got;
	do {
		got = recv(fFd, into, room, 0);
	} while (got < 0 && errno == EINTR);
	// The body was grown by room before recv, so the unfilled part is cut off again: with room
	// 65536 and 1000 bytes received, 1000 remain. An error or a close adds nothing.
	if (!inPrefix)
		fBody.resize(fBody.size() - room + size_t(std::max<ssize_t>(got, 0)));
	if (got < 0) {
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return kPending;
		return Refuse(B_IO_ERROR, std::string("cannot read the frame: ") + strerror(errno), status,
			why);
	}
	if (got == 0) {
		if (inPrefix && fPrefixBytes == 0)
			return kQuiet;
		if (inPrefix)
			return Refuse(B_IO_ERROR, "connection closed before a frame", status, why);
		return Refuse(B_IO_ERROR,
			"frame truncated: " + std::to_string(fBodyLength) + " bytes announced", status, why);
	}
	if (inPrefix) {
		fPrefixBytes += size_t(got);
		if (fPrefixBytes < sizeof fPrefix)
			return kPending;
		status_t decoded = RegistryFrame::DecodePrefix(fPrefix, &fBodyLength, why);
		if (decoded != B_OK) {
			*status = decoded;
			return kRefused;
		}
		// Body bytes may already be waiting in the socket; the next call takes them.
		return kPending;
	}
	if (fBody.size() < fBodyLength)
		return kPending;
	*status = RegistryFrame::DecodeBody(fBody.data(), fBody.size(), frame, why);
	return *status == B_OK ? kFrame : kRefused;
}

status_t RegistryConnection::Expire(std::string* why) const
{
	if (fPrefixBytes < sizeof fPrefix)
		*why = "no frame arrived in time";
	else
		*why = "frame not whole in time: " + std::to_string(fBody.size()) + " of "
			+ std::to_string(fBodyLength) + " bytes arrived";
	return B_TIMED_OUT;
}

bool RegistryConnection::Answer(status_t status) const
{
	uint8 reply[4];
	// Least significant byte first on any host: 0x80000001 goes out as 01 00 00 80.
	for (int i = 0; i < 4; i++)
		reply[i] = uint8(uint32(status) >> (8 * i));
	ssize_t sent;
	do {
		sent = send(fFd, reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT);
	} while (sent < 0 && errno == EINTR);
	// A partly sent status counts as a failure; the rest is not tried again.
	return sent == ssize_t(sizeof reply);
}

}  // namespace bekit

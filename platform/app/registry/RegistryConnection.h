// One accepted connection to an application's registry socket (AppRegistry.h), read
// without blocking so that the listener serves many peers at once: a peer that sends
// slowly, or not at all, holds only its own connection, never the socket.
//
// Life and threads: owned and used by the listener thread alone. The connection owns its
// descriptor (made non-blocking here) and closes it when destroyed. Its deadline covers the
// whole frame, from accept to the last byte, however the bytes are spread out.
//
// A connection carries one frame (RegistryFrame.h) and one answer:
//   | Read answers | meaning                                                             |
//   |--------------|---------------------------------------------------------------------|
//   | kPending     | more bytes are needed; poll again (or Expire at the deadline)       |
//   | kFrame       | `frame` holds a whole, well-formed frame; Answer it                 |
//   | kQuiet       | the peer closed without a byte (it only looked whether we run)       |
//   | kRefused     | `status` and `why` say what was wrong; Answer `status`              |
// The body grows as bytes arrive, so a length that lies costs no memory up front.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

namespace bekit {

class RegistryFrame;

class RegistryConnection {
public:
	enum Progress { kPending, kFrame, kQuiet, kRefused };

	// `deadline` is a system_time() by which the whole frame must have arrived.
	RegistryConnection(int fd, bigtime_t deadline);
	~RegistryConnection();
	RegistryConnection(const RegistryConnection&) = delete;
	RegistryConnection& operator=(const RegistryConnection&) = delete;

	int Fd() const { return fFd; }
	bigtime_t Deadline() const { return fDeadline; }

	// Takes what has arrived, without waiting, at most one chunk per call so that one
	// busy peer does not starve the others.
	Progress Read(RegistryFrame* frame, status_t* status, std::string* why);
	// At the deadline: B_TIMED_OUT, and why, for a frame that did not arrive whole in time.
	status_t Expire(std::string* why) const;
	// Sends the 4-byte status without waiting; false when the peer cannot take it.
	bool Answer(status_t status) const;

private:
	Progress Refuse(status_t code, const std::string& reason, status_t* status, std::string* why);

	int fFd;
	bigtime_t fDeadline;
	uint8 fPrefix[8];
	size_t fPrefixBytes = 0;
	uint32 fBodyLength = 0;
	std::vector<uint8> fBody;
};

}  // namespace bekit

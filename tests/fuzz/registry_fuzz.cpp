// Fuzzes what a running application reads from its registry socket: the bytes go through a
// real socket into the frame reader, then the message is unflattened and offered for
// delivery (with no application registered, so nothing is posted).
#include <Message.h>

#include "registry/AppRegistry.h"
#include "registry/RegistryFrame.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int RegistryFuzzOne(const uint8_t* data, size_t size)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		abort();
	int sendBuffer = 1 << 20;
	setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
	fcntl(pair[0], F_SETFL, O_NONBLOCK);
	size_t sent = 0;
	while (sent < size) {
		ssize_t n = send(pair[0], data + sent, size - sent, MSG_NOSIGNAL);
		if (n <= 0)
			break;  // the rest does not fit the socket's buffer: the reader sees a cut frame
		sent += size_t(n);
	}
	close(pair[0]);

	bekit::RegistryFrame frame;
	if (bekit::RegistryFrame::Read(pair[1], &frame, nullptr) == B_OK) {
		bekit::AppRegistry::Deliver(frame);
		// What decodes encodes again to the same frame.
		std::vector<uint8> again;
		if (frame.Encode(&again) == B_OK) {
			bekit::RegistryFrame copy;
			uint32 length = 0;
			if (bekit::RegistryFrame::DecodePrefix(again.data(), &length, nullptr) != B_OK
				|| bekit::RegistryFrame::DecodeBody(again.data() + 8, length, &copy, nullptr)
					!= B_OK
				|| copy.signature != frame.signature || copy.target != frame.target
				|| copy.message != frame.message)
				abort();
		}
	}
	close(pair[1]);
	return 0;
}

#ifndef BEKIT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return RegistryFuzzOne(data, size);
}
#endif

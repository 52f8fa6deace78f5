/*
 * Turns a frame into bytes and back, and moves it over a socket whose calls may block. Write sends
 * what Encode produced; Read takes the prefix, learns the body length from DecodePrefix, gathers
 * the body and gives it to DecodeBody. RegistryConnection uses the same two decoders for its
 * non-blocking reads. The message stays a run of flattened bytes throughout: SetMessage fills it,
 * Unflatten reads it, and the decoders do not look inside.
 */
#include "RegistryFrame.h"

#include <Message.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace bekit {

namespace {

// Built from single bytes, so host byte order and alignment do not matter: 2c 01 00 00 gives 300.
uint32 LE32(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// Writes the low bytes of value, lowest first, and drops the rest: 300 in two bytes is 2c 01.
void PutLE(std::vector<uint8>* out, uint32 value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out->push_back(uint8(value >> (8 * i)));
}

status_t Fail(std::string* error, status_t status, const std::string& why)
{
	if (error != nullptr)
		*error = why;
	return status;
}

// Takes the result of a failed recv or send and must run before anything else changes errno. On a
// blocking socket EAGAIN means that a timeout set on the socket ran out.
status_t TransportStatus(ssize_t result)
{
	if (result == 0)
		return B_IO_ERROR;
	if (errno == EAGAIN || errno == EWOULDBLOCK)
		return B_TIMED_OUT;
	return B_IO_ERROR;
}

// Loops because a stream may deliver fewer bytes than asked for. A socket timeout applies to each
// recv, not to the whole buffer.
status_t ReadAll(int fd, void* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t got = recv(fd, static_cast<char*>(buffer) + done, size - done, 0);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return TransportStatus(got);
		done += size_t(got);
	}
	return B_OK;
}

}  // namespace

status_t RegistryFrame::Encode(std::vector<uint8>* bytes) const
{
	if (signature.empty() || signature.size() >= B_MIME_TYPE_LENGTH)
		return B_BAD_VALUE;
	if ((kind != kDeliver && kind != kLaunch) || (kind == kDeliver && message.empty()))
		return B_BAD_VALUE;
	// A 20-byte signature and a 100-byte message give a body of 8 + 20 + 100 = 128, and with the
	// prefix a frame of 136 bytes.
	uint64 body = kFixedBodySize + signature.size() + message.size();
	if (body > kMaxBody)
		return B_BAD_VALUE;
	// Cleared only after the checks, so a refused frame leaves the caller's bytes as they were.
	bytes->clear();
	PutLE(bytes, kMagic, 4);
	PutLE(bytes, uint32(body), 4);
	bytes->push_back(kind);
	bytes->push_back(0);
	PutLE(bytes, uint32(signature.size()), 2);
	PutLE(bytes, uint32(target), 4);
	bytes->insert(bytes->end(), signature.begin(), signature.end());
	bytes->insert(bytes->end(), message.begin(), message.end());
	return B_OK;
}

status_t RegistryFrame::DecodePrefix(const uint8* prefix, uint32* bodyLength, std::string* error)
{
	if (LE32(prefix) != kMagic)
		return Fail(error, B_BAD_DATA, "not a registry frame (bad magic)");
	uint32 length = LE32(prefix + 4);
	if (length > kMaxBody)
		return Fail(error, B_BAD_VALUE,
			"frame of " + std::to_string(length) + " bytes is larger than the "
				+ std::to_string(kMaxBody) + " allowed");
	// The shortest body is 9 bytes: the fixed part and one byte of signature.
	if (length < kFixedBodySize + 1)
		return Fail(error, B_BAD_DATA,
			"frame of " + std::to_string(length) + " bytes is too short");
	*bodyLength = length;
	return B_OK;
}

status_t RegistryFrame::DecodeBody(const uint8* body, size_t size, RegistryFrame* frame,
	std::string* error)
{
	// The subtractions of kFixedBodySize below depend on this check; with a smaller size they
	// would wrap around.
	if (size < kFixedBodySize)
		return Fail(error, B_BAD_DATA, "frame body too short");
	uint8 kind = body[0];
	if (kind != kDeliver && kind != kLaunch)
		return Fail(error, B_BAD_DATA, "unknown frame kind " + std::to_string(kind));
	if (body[1] != 0)
		return Fail(error, B_BAD_DATA, "reserved frame byte is not zero");
	size_t signatureLength = size_t(body[2]) | (size_t(body[3]) << 8);
	if (signatureLength == 0 || signatureLength >= B_MIME_TYPE_LENGTH)
		return Fail(error, B_BAD_DATA, "bad signature length " + std::to_string(signatureLength));
	if (signatureLength > size - kFixedBodySize)
		return Fail(error, B_BAD_DATA, "signature runs past the end of the frame");
	int32 target = int32(LE32(body + 4));
	if (target < -1)
		return Fail(error, B_BAD_DATA, "bad target " + std::to_string(target));
	const char* signature = reinterpret_cast<const char*>(body + kFixedBodySize);
	// A std::string can carry a zero byte, but code that takes the signature as a C string, as
	// SocketName does, would stop there and see a different name.
	if (memchr(signature, 0, signatureLength) != nullptr)
		return Fail(error, B_BAD_DATA, "signature holds a zero byte");
	size_t messageSize = size - kFixedBodySize - signatureLength;
	if (kind == kDeliver && messageSize == 0)
		return Fail(error, B_BAD_DATA, "frame carries no message");
	// Written only after every check has passed, so a malformed body leaves the frame untouched.
	frame->kind = Kind(kind);
	frame->target = target;
	frame->signature.assign(signature, signatureLength);
	const char* message = signature + signatureLength;
	frame->message.assign(message, message + messageSize);
	return B_OK;
}

status_t RegistryFrame::Read(int fd, RegistryFrame* frame, std::string* error)
{
	// The first byte is read alone to tell a peer that closed without sending, B_CANCELED, from
	// one that stopped inside the prefix, B_IO_ERROR.
	uint8 prefix[kPrefixSize];
	ssize_t first;
	do {
		first = recv(fd, prefix, 1, 0);
	} while (first < 0 && errno == EINTR);
	if (first == 0)
		return Fail(error, B_CANCELED, "connection closed without a frame");
	status_t status =
		first < 0 ? TransportStatus(first) : ReadAll(fd, prefix + 1, sizeof prefix - 1);
	if (status != B_OK)
		return Fail(error, status,
			status == B_TIMED_OUT ? "no frame arrived in time"
								  : "connection closed before a frame");
	uint32 length = 0;
	status = DecodePrefix(prefix, &length, error);
	if (status != B_OK)
		return status;
	// Grown as bytes arrive, so a length that lies costs no memory up front.
	std::vector<uint8> body;
	// ReadAll fills a chunk whole or fails, so 150000 bytes arrive as 65536, 65536 and 18928.
	while (status == B_OK && body.size() < length) {
		size_t chunk = std::min<size_t>(length - body.size(), 64 * 1024);
		size_t at = body.size();
		body.resize(at + chunk);
		status = ReadAll(fd, body.data() + at, chunk);
	}
	if (status != B_OK)
		return Fail(error, status,
			"frame truncated: " + std::to_string(length) + " bytes announced");
	return DecodeBody(body.data(), body.size(), frame, error);
}

status_t RegistryFrame::Write(int fd) const
{
	std::vector<uint8> bytes;
	status_t status = Encode(&bytes);
	if (status != B_OK)
		return status;
	size_t done = 0;
	while (done < bytes.size()) {
		// With MSG_NOSIGNAL a vanished peer shows up as an error here and not as a SIGPIPE, which
		// by default ends the process.
		ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if (sent < 0 && errno == EINTR)
			continue;
		if (sent <= 0)
			return TransportStatus(sent);
		done += size_t(sent);
	}
	return B_OK;
}

status_t RegistryFrame::Unflatten(BMessage* into) const
{
	// A launch frame may legally have no message, so its receiver has to test for that before
	// calling this.
	if (message.empty())
		return B_BAD_DATA;
	status_t status = into->Unflatten(message.data(), message.size());
	return status == B_OK ? B_OK : B_BAD_DATA;
}

status_t RegistryFrame::SetMessage(const BMessage& from)
{
	ssize_t size = from.FlattenedSize();
	if (size <= 0)
		return B_BAD_VALUE;
	message.resize(size_t(size));
	return from.Flatten(message.data(), size);
}

}  // namespace bekit

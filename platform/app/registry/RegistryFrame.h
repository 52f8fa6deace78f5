// One request to a running application over its registry socket.
//
// A frame is a prefix and a body; integers little-endian:
//   | offset | size | field                                                            |
//   |--------|------|------------------------------------------------------------------|
//   | 0      | 4    | magic: the bytes 'B' 'K' 'M' 'F'                                 |
//   | 4      | 4    | body length L, 8 + S + M, at most kMaxBody                       |
//   | 8      | 1    | kind: 1 deliver the message, 2 launch (activate, then deliver    |
//   |        |      | the message when there is one)                                   |
//   | 9      | 1    | zero                                                             |
//   | 10     | 2    | signature length S, 1 ... B_MIME_TYPE_LENGTH - 1                 |
//   | 12     | 4    | target, signed: -1 the application, N >= 0 its window N          |
//   | 16     | S    | the receiving application's signature                            |
//   | 16 + S | M    | the flattened message (M may be 0 only for a launch)             |
// The receiver answers each frame with a 4-byte signed status and closes the connection.
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class BMessage;

namespace bekit {

class RegistryFrame {
public:
	static constexpr uint32 kMagic = 0x464d4b42;  // "BKMF" read little-endian
	static constexpr size_t kPrefixSize = 8;
	static constexpr size_t kFixedBodySize = 8;
	// Room for a launch that hands over the references of a large collection of files.
	static constexpr uint32 kMaxBody = 16 * 1024 * 1024;

	enum Kind : uint8 { kDeliver = 1, kLaunch = 2 };

	Kind kind = kDeliver;
	int32 target = -1;
	std::string signature;
	std::vector<char> message;  // flattened; empty for a launch without a message

	// B_BAD_VALUE when the frame cannot be encoded (signature, size).
	status_t Encode(std::vector<uint8>* bytes) const;

	// Validates a prefix: B_OK and the body length, B_BAD_DATA for a bad magic, B_BAD_VALUE
	// for a body larger than kMaxBody (or too small to hold the fixed part).
	static status_t DecodePrefix(const uint8* prefix, uint32* bodyLength, std::string* error);
	// Decodes a body. B_BAD_DATA with `error` for anything malformed.
	static status_t DecodeBody(const uint8* body, size_t size, RegistryFrame* frame,
		std::string* error);

	// Frames over a connected stream socket. Each answers B_OK, B_CANCELED when the peer
	// closed without sending a byte, B_TIMED_OUT / B_IO_ERROR for the transport, or a
	// decoding status (with `error`).
	static status_t Read(int fd, RegistryFrame* frame, std::string* error);
	status_t Write(int fd) const;

	// The message itself; B_BAD_DATA when it does not unflatten.
	status_t Unflatten(BMessage* into) const;
	status_t SetMessage(const BMessage& from);
};

}  // namespace bekit

// What the parts of BMessage share about the flattened format (the table in Message.h):
// its limits and header sizes, little-endian words, and the bytes of a ref value. Values
// are kept in memory exactly as they are flattened, so the field store, flattening and
// printing all read the same bytes.
#pragma once

#include <SupportDefs.h>

#include <cstring>
#include <string>

struct entry_ref;

namespace bekit::message_format {

constexpr char kMagic[4] = {'b', 'k', 'M', 'G'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr size_t kFieldHeaderSize = 12;
constexpr size_t kMaxFlattenedSize = 64u << 20;
constexpr uint32 kMaxFields = 65536;
constexpr size_t kMaxNameLength = 255;
constexpr int kMaxDepth = 32;

inline uint32 ReadU32(const char* p)
{
	uint32 v;
	std::memcpy(&v, p, 4);
	return v;
}

inline void WriteU32(char*& p, uint32 v)
{
	std::memcpy(p, &v, 4);
	p += 4;
}

// Ref value bytes: device (8), directory (8), name length (4), name, path length (4), path.
std::string EncodeRef(const entry_ref& ref);
// Checks ref value bytes; fills `ref` when given.
bool DecodeRef(const char* data, size_t size, entry_ref* ref);

}  // namespace bekit::message_format

// A 64-bit FNV-1a hash of a name: short, stable file names derived from long or awkward
// ones (the registry's sockets, the index keeper's lock). Not for anything secret.
#pragma once

#include <string_view>

#include <SupportDefs.h>

namespace bekit {

inline uint64 NameHash(std::string_view text)
{
	uint64 hash = 0xcbf29ce484222325ull;
	for (char c : text) {
		hash ^= uint8(c);
		hash *= 0x100000001b3ull;
	}
	return hash;
}

}  // namespace bekit

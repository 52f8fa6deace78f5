/*
 * Converts an entry_ref to the bytes of a ref value and back. DecodeRef doubles as a validator
 * when `ref` is null, and its two lengths must account for every byte given.
 */
#include "MessageFormat.h"

#include <EntryRef.h>

namespace bekit::message_format {

std::string EncodeRef(const entry_ref& ref)
{
	int64 device = int64(ref.device);
	int64 directory = int64(ref.directory);
	// A null name is written as length 0, so null and empty names look alike and both decode to
	// null.
	uint32 nameLength = ref.name ? uint32(std::strlen(ref.name)) : 0;
	const char* path = ref.bekit_directory_path();
	uint32 pathLength = uint32(std::strlen(path));
	std::string out;
	out.append(reinterpret_cast<const char*>(&device), 8);
	out.append(reinterpret_cast<const char*>(&directory), 8);
	out.append(reinterpret_cast<const char*>(&nameLength), 4);
	if (nameLength > 0)
		out.append(ref.name, nameLength);
	out.append(reinterpret_cast<const char*>(&pathLength), 4);
	out.append(path, pathLength);
	return out;
}

bool DecodeRef(const char* data, size_t size, entry_ref* ref)
{
	// The fixed parts take 8 + 8 + 4 + 4 = 24 bytes; this check also keeps `size - 24` from
	// wrapping.
	if (size < 24)
		return false;
	int64 device;
	int64 directory;
	std::memcpy(&device, data, 8);
	std::memcpy(&directory, data + 8, 8);
	uint32 nameLength = ReadU32(data + 16);
	// Must precede reading the path length, which lies after the name. For 31 bytes with a 3-byte
	// name, the path must be exactly 4.
	if (nameLength > size - 24)
		return false;
	const char* name = data + 20;
	uint32 pathLength = ReadU32(data + 20 + nameLength);
	if (pathLength != size - 24 - nameLength)
		return false;
	const char* path = name + nameLength + 4;
	// Names and paths are C strings once decoded.
	if (std::memchr(name, 0, nameLength) != nullptr || std::memchr(path, 0, pathLength) != nullptr)
		return false;
	if (ref != nullptr) {
		std::string leaf(name, nameLength);
		*ref = entry_ref(dev_t(device), ino_t(directory), nameLength > 0 ? leaf.c_str() : nullptr);
		ref->bekit_set_directory_path(std::string(path, pathLength).c_str());
	}
	return true;
}

}  // namespace bekit::message_format

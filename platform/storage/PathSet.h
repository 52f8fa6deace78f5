// A set of path strings for a query's "each file once", kept compact: a member is its
// directory (each kept once, by number) and its leaf (in blocks of bytes), so that a query
// over a million files holds about 50 bytes per file rather than its whole path, a node
// and a string.
//
// | part        | holds                                                   | bytes      |
// |-------------|---------------------------------------------------------|------------|
// | slot        | the hash's low 32 bits (0: empty), which also place it; | 16         |
// |             | directory number; the leaf's block, offset and length   |            |
// | directories | every directory a member is in, up to and with its last | per        |
// |             | '/' ("" for a path without one), and its number         | directory  |
// | blocks      | the leaves' bytes, in blocks never moved once filled    | leaf       |
//
// At most half the slots are used. Members are compared by their bytes; the hash only
// chooses where to look.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

class PathSet {
public:
	static uint64 Hash(std::string_view path);

	bool Contains(std::string_view path, uint64 hash) const;
	// `path` must not be a member yet.
	void Insert(std::string_view path, uint64 hash);
	size_t Count() const { return fCount; }

private:
	struct Slot {
		uint32 hash = 0;  // 0: empty
		uint32 directory = 0;
		uint32 offset = 0;
		uint16 block = 0;
		uint16 length = 0;
	};
	static_assert(sizeof(Slot) == 16);

	static uint32 SlotHash(uint64 hash);
	// The directory's number, or -1 when no member is in it.
	int64 FindDirectory(std::string_view directory) const;
	uint32 AddDirectory(std::string_view directory);
	std::string_view Leaf(const Slot& slot) const;
	void Grow();

	static constexpr size_t kBlockSize = 64 * 1024;
	std::vector<Slot> fSlots;
	std::vector<std::string> fBlocks;
	struct NameHash {
		using is_transparent = void;
		size_t operator()(std::string_view name) const
		{
			return std::hash<std::string_view>()(name);
		}
	};
	std::unordered_map<std::string, uint32, NameHash, std::equal_to<>> fDirectories;
	// The directory looked up last: members come in runs of one directory.
	mutable std::string fLastDirectory;
	mutable int64 fLastNumber = -1;
	size_t fCount = 0;
};

}  // namespace bekit

// A set of path strings kept in one buffer, for a query's "each file once": no allocation
// per member, so that a query over many files does not pay a node and a string for each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
		uint64 hash = 0;  // 0: empty
		uint32 block = 0;
		uint32 length = 0;
		size_t offset = 0;
	};

	static uint64 SlotHash(uint64 hash) { return hash ? hash : 1; }
	void Grow();

	std::string_view Bytes(const Slot& slot) const;

	// The members' bytes, in blocks that are never moved once filled (a member longer than
	// a block gets one of its own).
	static constexpr size_t kBlockSize = 64 * 1024;
	std::vector<Slot> fSlots;
	std::vector<std::string> fBlocks;
	size_t fCount = 0;
};

}  // namespace bekit

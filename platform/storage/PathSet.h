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
		size_t offset = 0;
		size_t length = 0;
	};

	static uint64 SlotHash(uint64 hash) { return hash ? hash : 1; }
	void Grow();

	std::vector<Slot> fSlots;
	std::string fBytes;
	size_t fCount = 0;
};

}  // namespace bekit

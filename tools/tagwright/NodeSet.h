// The files a walk has met, by device and inode, so that one reached twice (named twice,
// hard or symbolic links) is listed once. One flat table instead of a node per file: a
// re-run of an unchanged library is little more than its walk, and this is in every step.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

class NodeSet {
public:
	// Whether the node was new (and is now held).
	bool Insert(dev_t device, ino_t inode);

private:
	struct Slot {
		uint64_t device;
		uint64_t inode;
	};
	static constexpr uint64_t kEmpty = ~uint64_t(0);  // no device has this number
	void Grow();

	std::vector<Slot> fSlots;  // a power of two, at most half full
	size_t fCount = 0;
};

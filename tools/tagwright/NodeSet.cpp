/*
 * A hash set in one array with linear probing: Insert has Grow enlarge the table before it can
 * pass half full, so a probe for a new node meets an empty slot and ends.
 */
#include "NodeSet.h"

namespace {

size_t Hash(uint64_t device, uint64_t inode)
{
	uint64_t h = (device * 0x9E3779B97F4A7C15ull) ^ inode;
	h ^= h >> 33;
	h *= 0xFF51AFD7ED558CCDull;
	h ^= h >> 33;
	return size_t(h);
}

}  // namespace

bool NodeSet::Insert(dev_t device, ino_t inode)
{
	// With 1024 slots, 512 held nodes make 1026 here, so the table doubles; an empty table gets
	// its first slots this way too.
	if ((fCount + 1) * 2 > fSlots.size())
		Grow();
	size_t mask = fSlots.size() - 1;
	for (size_t i = Hash(device, inode) & mask;; i = (i + 1) & mask) {
		Slot& slot = fSlots[i];
		if (slot.device == kEmpty) {
			slot = Slot{uint64_t(device), uint64_t(inode)};
			fCount++;
			return true;
		}
		if (slot.device == uint64_t(device) && slot.inode == uint64_t(inode))
			return false;
	}
}

void NodeSet::Grow()
{
	std::vector<Slot> old;
	old.swap(fSlots);
	fSlots.assign(old.empty() ? 1024 : old.size() * 2, Slot{kEmpty, 0});
	size_t mask = fSlots.size() - 1;
	for (const Slot& slot : old) {
		if (slot.device == kEmpty)
			continue;
		size_t i = Hash(slot.device, slot.inode) & mask;
		while (fSlots[i].device != kEmpty)
			i = (i + 1) & mask;
		fSlots[i] = slot;
	}
}

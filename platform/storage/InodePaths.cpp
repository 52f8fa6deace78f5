#include "InodePaths.h"

namespace bekit {

size_t InodePaths::Place(int64 inode, size_t mask)
{
	// Inode numbers come in runs: spread them over the table.
	uint64 mixed = uint64(inode) * 0x9e3779b97f4a7c15ull;
	return size_t(mixed >> 20) & mask;
}

bool InodePaths::Insert(int64 inode, std::string_view path, std::string_view* first)
{
	if ((fCount + 1) * 2 > fSlots.size())
		Grow();
	size_t mask = fSlots.size() - 1;
	size_t i = Place(inode, mask);
	for (; fSlots[i].inode != 0; i = (i + 1) & mask) {
		if (fSlots[i].inode == inode) {
			const Slot& slot = fSlots[i];
			*first = std::string_view(fBlocks[slot.block]).substr(slot.offset, slot.length);
			return false;
		}
	}
	// A host path is below PATH_MAX, and 64 Ki blocks hold more paths than a volume has
	// files: what a slot cannot say is never met, and would only go unkept.
	if (path.size() > 0xffff || fBlocks.size() > 0xffff)
		return true;
	if (fBlocks.empty() || fBlocks.back().size() + path.size() > fBlocks.back().capacity()) {
		fBlocks.emplace_back();
		fBlocks.back().reserve(kBlockSize);
	}
	Slot& slot = fSlots[i];
	slot.inode = inode;
	slot.block = uint16(fBlocks.size() - 1);
	slot.offset = uint32(fBlocks.back().size());
	slot.length = uint16(path.size());
	fBlocks.back().append(path);
	fCount++;
	return true;
}

void InodePaths::Grow()
{
	std::vector<Slot> old;
	old.swap(fSlots);
	fSlots.resize(old.empty() ? 64 : old.size() * 2);
	size_t mask = fSlots.size() - 1;
	for (const Slot& slot : old) {
		if (slot.inode == 0)
			continue;
		size_t i = Place(slot.inode, mask);
		while (fSlots[i].inode != 0)
			i = (i + 1) & mask;
		fSlots[i] = slot;
	}
}

}  // namespace bekit

#include "PathSet.h"

#include <functional>

namespace bekit {

uint64 PathSet::Hash(std::string_view path) { return uint64(std::hash<std::string_view>()(path)); }

bool PathSet::Contains(std::string_view path, uint64 hash) const
{
	if (fSlots.empty())
		return false;
	uint64 wanted = SlotHash(hash);
	size_t mask = fSlots.size() - 1;
	for (size_t i = size_t(wanted) & mask;; i = (i + 1) & mask) {
		const Slot& slot = fSlots[i];
		if (slot.hash == 0)
			return false;
		if (slot.hash == wanted && slot.length == path.size() && Bytes(slot) == path) {
			return true;
		}
	}
}

void PathSet::Insert(std::string_view path, uint64 hash)
{
	if ((fCount + 1) * 2 > fSlots.size())
		Grow();
	if (fBlocks.empty() || fBlocks.back().size() + path.size() > fBlocks.back().capacity()) {
		fBlocks.emplace_back();
		fBlocks.back().reserve(path.size() > kBlockSize ? path.size() : kBlockSize);
	}
	Slot slot;
	slot.hash = SlotHash(hash);
	slot.block = uint32(fBlocks.size() - 1);
	slot.offset = fBlocks.back().size();
	slot.length = uint32(path.size());
	fBlocks.back().append(path);
	size_t mask = fSlots.size() - 1;
	size_t i = size_t(slot.hash) & mask;
	while (fSlots[i].hash != 0)
		i = (i + 1) & mask;
	fSlots[i] = slot;
	fCount++;
}

std::string_view PathSet::Bytes(const Slot& slot) const
{
	return std::string_view(fBlocks[slot.block]).substr(slot.offset, slot.length);
}

void PathSet::Grow()
{
	std::vector<Slot> old;
	old.swap(fSlots);
	fSlots.resize(old.empty() ? 64 : old.size() * 2);
	size_t mask = fSlots.size() - 1;
	for (const Slot& slot : old) {
		if (slot.hash == 0)
			continue;
		size_t i = size_t(slot.hash) & mask;
		while (fSlots[i].hash != 0)
			i = (i + 1) & mask;
		fSlots[i] = slot;
	}
}

}  // namespace bekit

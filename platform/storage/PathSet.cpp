#include "PathSet.h"

#include <functional>

namespace bekit {

namespace {

// The directory part of a path, with its last '/'; the leaf after it.
void Split(std::string_view path, std::string_view* directory, std::string_view* leaf)
{
	size_t slash = path.rfind('/');
	size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
	*directory = path.substr(0, cut);
	*leaf = path.substr(cut);
}

}  // namespace

uint64 PathSet::Hash(std::string_view path)
{
	return uint64(std::hash<std::string_view>()(path));
}

// The part of the hash a slot keeps, which also places it (a table has fewer than 2^32
// slots).
uint32 PathSet::SlotHash(uint64 hash)
{
	// Zero marks an empty slot, so a hash whose low bits are zero is kept as 1.
	uint32 kept = uint32(hash);
	return kept ? kept : 1;
}

int64 PathSet::FindDirectory(std::string_view directory) const
{
	// The number test matters before the first lookup, when the remembered "" would equal the
	// directory of a path without a slash.
	if (fLastNumber >= 0 && fLastDirectory == directory)
		return fLastNumber;
	auto found = fDirectories.find(directory);
	if (found == fDirectories.end())
		return -1;
	fLastDirectory.assign(directory);
	fLastNumber = found->second;
	return fLastNumber;
}

uint32 PathSet::AddDirectory(std::string_view directory)
{
	int64 known = FindDirectory(directory);
	if (known >= 0)
		return uint32(known);
	uint32 number = uint32(fDirectories.size());
	fDirectories.emplace(std::string(directory), number);
	fLastDirectory.assign(directory);
	fLastNumber = number;
	return number;
}

bool PathSet::Contains(std::string_view path, uint64 hash) const
{
	if (fSlots.empty())
		return false;
	std::string_view directory, leaf;
	Split(path, &directory, &leaf);
	int64 number = FindDirectory(directory);
	if (number < 0)
		return false;
	uint32 wanted = SlotHash(hash);
	// Slot counts are 64 doubled, so the mask acts as a modulo.
	size_t mask = fSlots.size() - 1;
	for (size_t i = wanted & mask;; i = (i + 1) & mask) {
		const Slot& slot = fSlots[i];
		if (slot.hash == 0)
			return false;
		if (slot.hash == wanted && slot.directory == uint32(number) && slot.length == leaf.size()
			&& Leaf(slot) == leaf)
			return true;
	}
}

void PathSet::Insert(std::string_view path, uint64 hash)
{
	// The 33rd member makes 66 > 64 and doubles the table; this must precede the placing below,
	// which depends on the table's size.
	if ((fCount + 1) * 2 > fSlots.size())
		Grow();
	std::string_view directory, leaf;
	Split(path, &directory, &leaf);
	// A leaf is at most a file name, far below a block and the slot's 16 bits.
	if (fBlocks.empty() || fBlocks.back().size() + leaf.size() > fBlocks.back().capacity()) {
		fBlocks.emplace_back();
		fBlocks.back().reserve(leaf.size() > kBlockSize ? leaf.size() : kBlockSize);
	}
	Slot slot;
	slot.hash = SlotHash(hash);
	slot.directory = AddDirectory(directory);
	slot.block = uint16(fBlocks.size() - 1);
	slot.offset = uint32(fBlocks.back().size());
	slot.length = uint16(leaf.size());
	fBlocks.back().append(leaf);
	size_t mask = fSlots.size() - 1;
	size_t i = slot.hash & mask;
	// Takes the first free slot without comparing, so inserting a member again would store and
	// count it twice.
	while (fSlots[i].hash != 0)
		i = (i + 1) & mask;
	fSlots[i] = slot;
	fCount++;
}

std::string_view PathSet::Leaf(const Slot& slot) const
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
		// The kept hash is enough to place a slot again: 70 starts at 6 among 64 slots and at 70
		// among 128.
		size_t i = slot.hash & mask;
		while (fSlots[i].hash != 0)
			i = (i + 1) & mask;
		fSlots[i] = slot;
	}
}

}  // namespace bekit

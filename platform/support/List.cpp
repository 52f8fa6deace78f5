/*
 * Keeps an ordered array of untyped pointers in one heap block; it holds the pointers only, so the
 * objects behind them stay the caller's to free. Insertions call Resize first and shift the tail
 * afterwards, while removals shift first and then call Resize, since shrinking early would cut off
 * items still to be moved. Index arguments out of range yield false or null and leave the list as
 * it was.
 */
#include "List.h"

#include <cstdlib>
#include <cstring>

// A block size of zero or less becomes 1, because Resize divides by it. Nothing is allocated until
// the first Resize.
BList::BList(int32 blockSize)
	: fItems(nullptr), fCount(0), fAllocated(0), fBlockSize(blockSize > 0 ? blockSize : 1)
{}

BList::BList(const BList& other)
	: fItems(nullptr), fCount(0), fAllocated(0), fBlockSize(other.fBlockSize)
{
	*this = other;
}

BList::~BList()
{
	std::free(fItems);
}

BList& BList::operator=(const BList& other)
{
	// If the storage cannot be had, this list keeps its old items.
	if (this != &other && Resize(other.fCount)) {
		fCount = other.fCount;
		if (fCount > 0)
			std::memcpy(fItems, other.fItems, size_t(fCount) * sizeof(void*));
	}
	return *this;
}

// Makes room for `count` items; the storage is always a whole number of blocks (at least
// one), so it grows and shrinks a block at a time.
bool BList::Resize(int32 count)
{
	// Rounds up to whole blocks: with blocks of 20, a count of 21 gives 1 + 1 = 2 blocks, so 40
	// slots.
	int32 blocks = count / fBlockSize + (count % fBlockSize != 0 ? 1 : 0);
	if (blocks == 0)
		blocks = 1;
	int32 wanted = blocks * fBlockSize;
	if (wanted == fAllocated)
		return true;
	void** items = static_cast<void**>(std::realloc(fItems, size_t(wanted) * sizeof(void*)));
	// A failed realloc leaves the old array valid, so a shrink still succeeds with more room than
	// wanted, and only growth fails.
	if (items == nullptr)
		return count <= fAllocated;
	fItems = items;
	fAllocated = wanted;
	return true;
}

bool BList::AddItem(void* item)
{
	return AddItem(item, fCount);
}

bool BList::AddItem(void* item, int32 index)
{
	if (index < 0 || index > fCount || !Resize(fCount + 1))
		return false;
	// With items A B C and index 1, B and C move to slots 2 and 3; the ranges overlap, hence
	// memmove.
	std::memmove(fItems + index + 1, fItems + index, size_t(fCount - index) * sizeof(void*));
	fItems[index] = item;
	fCount++;
	return true;
}

bool BList::AddList(const BList* list)
{
	return list != nullptr && AddList(list, fCount);
}

bool BList::AddList(const BList* list, int32 index)
{
	if (list == nullptr || index < 0 || index > fCount)
		return false;
	int32 added = list->fCount;
	// An empty list may have no array at all, so it must not reach memcpy.
	if (added == 0)
		return true;
	// Copy first: `list` may be this list.
	void** copy = static_cast<void**>(std::malloc(size_t(added) * sizeof(void*)));
	if (copy == nullptr)
		return false;
	std::memcpy(copy, list->fItems, size_t(added) * sizeof(void*));
	bool ok = Resize(fCount + added);
	if (ok) {
		std::memmove(fItems + index + added, fItems + index,
			size_t(fCount - index) * sizeof(void*));
		std::memcpy(fItems + index, copy, size_t(added) * sizeof(void*));
		fCount += added;
	}
	std::free(copy);
	return ok;
}

bool BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= fCount)
		return nullptr;
	void* item = fItems[index];
	RemoveItems(index, 1);
	return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || index >= fCount || count <= 0)
		return false;
	if (count > fCount - index)
		count = fCount - index;
	std::memmove(fItems + index, fItems + index + count,
		size_t(fCount - index - count) * sizeof(void*));
	fCount -= count;
	Resize(fCount);
	return true;
}

bool BList::ReplaceItem(int32 index, void* newItem)
{
	if (index < 0 || index >= fCount)
		return false;
	fItems[index] = newItem;
	return true;
}

void BList::MakeEmpty()
{
	fCount = 0;
	Resize(0);
}

void* BList::ItemAt(int32 index) const
{
	return index >= 0 && index < fCount ? fItems[index] : nullptr;
}

void* BList::FirstItem() const
{
	return fCount > 0 ? fItems[0] : nullptr;
}

void* BList::LastItem() const
{
	return fCount > 0 ? fItems[fCount - 1] : nullptr;
}

bool BList::HasItem(void* item) const
{
	return IndexOf(item) >= 0;
}

int32 BList::IndexOf(void* item) const
{
	for (int32 i = 0; i < fCount; i++)
		if (fItems[i] == item)
			return i;
	return -1;
}

// The comparison function gets pointers to two slots, not the items themselves, so it must
// dereference once to reach each item pointer.
void BList::SortItems(int (*compare)(const void*, const void*))
{
	if (compare != nullptr && fCount > 1)
		std::qsort(fItems, size_t(fCount), sizeof(void*), compare);
}

// A true result from func ends the walk early.
void BList::DoForEach(bool (*func)(void* item))
{
	if (func == nullptr)
		return;
	for (int32 i = 0; i < fCount; i++)
		if (func(fItems[i]))
			break;
}

void BList::DoForEach(bool (*func)(void* item, void* arg), void* arg)
{
	if (func == nullptr)
		return;
	for (int32 i = 0; i < fCount; i++)
		if (func(fItems[i], arg))
			break;
}

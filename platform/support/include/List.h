// An ordered list of untyped pointers. The list never owns what its items point to.
#pragma once

#include <SupportDefs.h>

class BList {
public:
	// The storage grows and shrinks in steps of `blockSize` items.
	explicit BList(int32 blockSize = 20);
	BList(const BList& other);
	virtual ~BList();
	BList& operator=(const BList& other);

	bool AddItem(void* item);
	// Inserts at `index` (0..CountItems()); false when out of range.
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool AddList(const BList* list, int32 index);

	// Removes the first occurrence; false when absent.
	bool RemoveItem(void* item);
	// Removes the item at `index`, shifting the rest down; the item, or nullptr.
	void* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count);
	bool ReplaceItem(int32 index, void* newItem);
	void MakeEmpty();

	// nullptr outside 0..CountItems()-1.
	void* ItemAt(int32 index) const;
	void* FirstItem() const;
	void* LastItem() const;
	void* Items() const { return fItems; }

	bool HasItem(void* item) const;
	int32 IndexOf(void* item) const;
	int32 CountItems() const { return fCount; }
	bool IsEmpty() const { return fCount == 0; }

	void SortItems(int (*compare)(const void*, const void*));
	// Calls `func` for each item in order until it answers true.
	void DoForEach(bool (*func)(void* item));
	void DoForEach(bool (*func)(void* item, void* arg), void* arg);

private:
	bool Resize(int32 count);

	void** fItems;
	int32 fCount;
	int32 fAllocated;
	int32 fBlockSize;
};

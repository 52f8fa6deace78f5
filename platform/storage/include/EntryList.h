// BEntryList: something that hands out entries one at a time (directories, queries).
#pragma once

#include <EntryRef.h>
#include <SupportDefs.h>

class BEntry;

class BEntryList {
public:
	BEntryList();
	virtual ~BEntryList();

	// 0 and the next entry, B_ENTRY_NOT_FOUND after the last.
	virtual status_t GetNextEntry(BEntry* entry, bool traverse = false) = 0;
	virtual status_t GetNextRef(entry_ref* ref) = 0;
	virtual status_t Rewind() = 0;
	virtual int32 CountEntries() = 0;

	BEntryList(const BEntryList&) = delete;
	BEntryList& operator=(const BEntryList&) = delete;
};

/*
 * Reader threads claim file indexes in order under fLock, read outside it, and park each result in
 * a ring of slots that Take empties in the same order. fRoom wakes readers when Take frees a slot
 * or the destructor stops them; fReady wakes Take when a result has arrived.
 */
#include "ReadAhead.h"

#include <algorithm>

ReadAhead::ReadAhead(const std::vector<std::string>& files, unsigned threads, size_t window)
	: fFiles(files), fSlots(std::max<size_t>(window, 1))
{
	threads = std::min<size_t>(threads, files.size());
	for (unsigned i = 0; i < threads; i++)
		fThreads.emplace_back(&ReadAhead::Work, this);
}

ReadAhead::~ReadAhead()
{
	{
		std::lock_guard<std::mutex> guard(fLock);
		// Set under the lock, so a reader cannot test the flag, miss the notification and then
		// sleep on.
		fStop = true;
	}
	fRoom.notify_all();
	for (std::thread& thread : fThreads)
		thread.join();
}

unsigned ReadAhead::DefaultThreads()
{
	// Reading a small file costs about as much as writing its attributes: two readers
	// keep the writer busy, more would only take cores from other programs.
	unsigned cores = std::thread::hardware_concurrency();
	return cores <= 1 ? 0 : std::min(cores - 1, 2u);
}

void ReadAhead::Work()
{
	for (;;) {
		size_t index;
		{
			std::unique_lock<std::mutex> guard(fLock);
			// With 256 slots and 10 files taken, indexes up to 265 may be claimed, so no two
			// pending files share a slot.
			fRoom.wait(guard, [this] {
				return fStop || fNext >= fFiles.size() || fNext < fTaken + fSlots.size();
			});
			if (fStop || fNext >= fFiles.size())
				return;
			index = fNext++;
		}
		Item item;
		item.result = TagReader::Read(fFiles[index], item.info, item.error);
		{
			std::lock_guard<std::mutex> guard(fLock);
			Slot& slot = fSlots[index % fSlots.size()];
			slot.item = std::move(item);
			slot.ready = true;
		}
		fReady.notify_all();
	}
}

ReadAhead::Item ReadAhead::Take(size_t index)
{
	if (fThreads.empty()) {
		Item item;
		item.result = TagReader::Read(fFiles[index], item.info, item.error);
		return item;
	}
	Item item;
	{
		std::unique_lock<std::mutex> guard(fLock);
		Slot& slot = fSlots[index % fSlots.size()];
		fReady.wait(guard, [&slot] { return slot.ready; });
		item = std::move(slot.item);
		slot.ready = false;
		fTaken = index + 1;
	}
	fRoom.notify_all();
	return item;
}

/*
 * Keeps the last offered read in a thread-local slot, so no lock is needed and only the offering
 * thread can take it. The slot owns its descriptor until Take hands it over; Clear closes it
 * otherwise, also at thread exit. tWantsDescriptor turns false when WantsDescriptor or Offer finds
 * a descriptor still unused, and true when Take matches an entry without one.
 */
#include "ConfirmedEntry.h"

#include <cstring>
#include <ctime>
#include <unistd.h>

#include <EntryRef.h>

namespace bekit {

namespace {

struct Slot {
	const void* owner = nullptr;
	dev_t device = 0;
	ino_t directory = 0;
	std::string directoryPath;
	std::string leaf;
	ConfirmedRead read;

	void Clear()
	{
		if (read.fd >= 0)
			close(read.fd);
		read = ConfirmedRead();
		owner = nullptr;
	}
	~Slot() { Clear(); }
};

thread_local Slot tSlot;
thread_local bool tWantsDescriptor = true;

}  // namespace

int64 ConfirmedEntry::Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool ConfirmedEntry::IsRecent(int64 confirmedAt)
{
	int64 age = Now() - confirmedAt;
	return age >= 0 && age <= kMaxAgeNanoseconds;
}

bool ConfirmedEntry::WantsDescriptor()
{
	// The last descriptor is still here: it went unused.
	if (tSlot.read.fd >= 0)
		tWantsDescriptor = false;
	return tWantsDescriptor;
}

void ConfirmedEntry::Offer(const void* owner, dev_t device, ino_t directory,
	const std::string& directoryPath, const std::string& leaf, ConfirmedRead read)
{
	if (tSlot.read.fd >= 0)
		tWantsDescriptor = false;
	tSlot.Clear();
	tSlot.owner = owner;
	tSlot.device = device;
	tSlot.directory = directory;
	tSlot.directoryPath = directoryPath;
	tSlot.leaf = leaf;
	tSlot.read = std::move(read);
}

bool ConfirmedEntry::Take(const entry_ref* ref, ConfirmedRead* read)
{
	if (!tSlot.owner || !ref || !ref->name)
		return false;
	if (ref->device != tSlot.device || ref->directory != tSlot.directory
		|| tSlot.leaf != ref->name || tSlot.directoryPath != ref->bekit_directory_path()) {
		// A mismatch leaves the slot filled, so a later Take for the right ref can still succeed.
		return false;
	}
	if (tSlot.read.fd < 0) {
		// Confirmed by path and opened straight after: the next ones get a descriptor.
		tWantsDescriptor = true;
		tSlot.Clear();
		return false;
	}
	if (!IsRecent(tSlot.read.confirmedAt)) {
		tSlot.Clear();
		return false;
	}
	*read = std::move(tSlot.read);
	// Moving a ConfirmedRead only copies the integer fd; without this reset, Clear would close the
	// descriptor the caller now owns.
	tSlot.read.fd = -1;
	tSlot.Clear();
	return true;
}

void ConfirmedEntry::Drop() { tSlot.Clear(); }

void ConfirmedEntry::DropFrom(const void* owner)
{
	if (owner && tSlot.owner == owner)
		tSlot.Clear();
}

}  // namespace bekit

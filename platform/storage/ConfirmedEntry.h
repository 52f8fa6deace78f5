// The hit a query confirmed last on this thread, handed to the node that opens it next.
//
// A query confirms each hit on the file itself, through a descriptor it opens for that. The
// usual next step of a caller is to open the same entry and read the same attribute again;
// so the descriptor and what was read through it are kept, one entry per thread, and a
// read-only node set to that very ref (volume, directory inode and path, leaf) starts from
// them instead of walking the path again. They are given out once, and only for a short
// while after the confirmation (kMaxAgeNanoseconds): an entry renamed by another program in
// that moment can go unseen, as it can between any check and use. Renames and removals
// made through this kit on this thread drop the entry at once.
// A caller that only collects refs would pay an open and a close per hit for nothing: when
// a descriptor goes unused, the thread's next hits are confirmed by path, without one, until
// a ref confirmed so is opened straight after again.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

struct entry_ref;

namespace bekit {

struct ConfirmedAttribute {
	std::string name;
	type_code type = 0;
	std::string value;
};

struct ConfirmedRead {
	int fd = -1;
	// AttrStore::WriteGeneration() before the values were read.
	uint64 generation = 0;
	int64 confirmedAt = 0;
	std::vector<ConfirmedAttribute> attributes;
};

class ConfirmedEntry {
public:
	static constexpr int64 kMaxAgeNanoseconds = 200000000;

	// Whether the next hit on this thread is worth confirming through a descriptor.
	static bool WantsDescriptor();
	// Takes `read.fd` over (it is closed when replaced or dropped); `read.fd` may be -1 for
	// a hit confirmed by path. `owner` names the query that confirmed it, for DropFrom.
	static void Offer(const void* owner, dev_t device, ino_t directory,
		const std::string& directoryPath, const std::string& leaf, ConfirmedRead read);
	// True, with the descriptor (now the caller's) and its values, when the entry offered
	// last on this thread is `ref`, has a descriptor and is recent enough; the entry is given
	// out once.
	static bool Take(const entry_ref* ref, ConfirmedRead* read);
	static void Drop();
	// Drops the entry when `owner` offered it: a query that ends keeps no file open.
	static void DropFrom(const void* owner);

	// Monotonic nanoseconds, the clock of confirmedAt.
	static int64 Now();
	static bool IsRecent(int64 confirmedAt);
};

}  // namespace bekit

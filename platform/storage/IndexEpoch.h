// IndexEpoch: how long the keeper's word lasts for the refs taken on it.
//
// A hit taken on the keeper's word (IndexVoucher.h) is a row of an index that held every
// change made before the reader asked. Its ref then goes on standing for as long as the
// index holds what it held when its rows were read and the keeper still vouches: an epoch.
// Within one, resolving such a ref (BEntry::SetTo and Exists) looks at nothing on disk, not
// its leaf and not its directory's path, however long ago the query ran: a program that
// collects a whole library and writes it out resolves each ref for free, not with a stat
// or two per file once the read cache's 200 ms are over.
//
// The argument:
//   1. Begin runs after the keeper vouched and before the query reads its first row, and
//      notes the version of the index's rows (AttrIndex::RowsVersion): the sum of the
//      write generations that triggers in the database raise on every row inserted,
//      updated or deleted, where an index listing made them (ValueCountCache.h), else
//      SQLite's data version of the connection, which moves with every commit of another
//      connection. Either moves with any change of a row by the keeper, by any other
//      program writing through the kit, of any build, or by one writing the database
//      itself. This process's own writes through the kit move the read cache's write
//      generation (ReadCache::WriteMark), which every confirmation is checked against
//      first. So a row read after Begin is as the index is until either moves.
//   2. An epoch is checked at most kMaxAge apart (the read cache's rule: what another
//      program changes can go unseen that long, as between any check and use). A check
//      asks the keeper again: its answer is a barrier (IndexVoucher.h, 2.), every change
//      made before the request has reached the index when it answers. It must vouch again,
//      for the same top and the same paths left out, and then the rows' version must be the
//      one noted: no change reached the index since the rows were read, so none was made
//      before the request. The rows still stand, and with them each ref's leaf, and its
//      directory's path leading to the directory its rows are in (a directory renamed,
//      replaced or removed moves the paths of its rows, or removes them).
//   3. A check that fails ends the epoch for good: its refs are looked at as any ref is.
//      So does a connection that was closed meanwhile (its data version says nothing of
//      another connection's). Without the triggers, any commit ends it, also one that
//      changed no row: the keeper's stamps for a file written in the tree, such as a
//      playlist being written to a Desktop the keeper watches.
// Races left: a change another program makes in the kMaxAge after a check can go unseen,
// as with any entry of the read cache. A keeper stopped or killed answers no at the next
// check, and the epoch ends then.
//
// Threads: the epochs are process-wide, under one mutex, which a check that asks the keeper
// does not hold. Each thread keeps the last check that held as it saw it, and the
// directories it reached in that epoch, and asks nothing while that check is fresh: a
// check another thread made that failed reaches it within kMaxAge, as any change does.
#pragma once

#include <memory>
#include <string>

#include <SupportDefs.h>

namespace bekit {

class AttrIndex;
class IndexVoucher;
struct VolumeInfo;

class IndexEpoch {
public:
	// Right after `voucher` vouched for `volume`, before a row of `index` is read: the epoch
	// whose refs those rows give (the current one when nothing changed since it began); 0
	// when none can be kept.
	static uint64 Begin(const VolumeInfo& volume, const IndexVoucher& voucher,
		const std::shared_ptr<AttrIndex>& index);
	// Whether `epoch` still holds at `now` (system_time()), checked with the keeper when
	// its last check is more than kMaxAge ago.
	static bool Holds(uint64 epoch, bigtime_t now);

	// The inode of the directory at host path `dir` as this thread reached it in `epoch`,
	// while that holds: a directory holding rows cannot be replaced without moving or
	// removing them.
	static bool Directory(uint64 epoch, const std::string& dir, ino_t* inode);
	static void KeepDirectory(uint64 epoch, const std::string& dir, ino_t inode);
};

}  // namespace bekit

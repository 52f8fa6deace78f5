// The distinct values of one index, each with the number of files that hold it.
//
// Answered from the index, never by opening a file, and with every count true: a row whose
// file is gone does not count, and is dropped from the index on the way. The check costs one
// listing per directory the rows name, not a look at each file:
//
//   what the row's directory shows                  the row
//   -----------------------------------------------------------------------------------
//   its leaf, with the inode the row recorded       counts as indexed
//   its leaf, with another inode (file replaced)    the file's attribute is read by path
//                                                   (getxattr, no open): counted under
//                                                   what it holds and the row repaired, or
//                                                   dropped when it holds none that fits
//   no such leaf; the directory itself is gone      dropped, not counted
//   the directory cannot be listed (refused)        counts as indexed: the file may exist,
//                                                   as a query hit that cannot be read does
//
// A directory whose listing confirmed all its rows is stamped (the index's
// listed_directories table: its inode, modification and change times, and a fingerprint of
// the (leaf, inode) rows confirmed). The next call lists it again only when one of these
// differs: removing, adding or renaming an entry moves the directory's times, a new or
// changed row the fingerprint. A directory modified less than three seconds before it was
// stamped is not stamped, so that a change in the same tick of a coarse clock cannot go
// unseen. So an unchanged library costs one lstat per directory.
//
// Counts confirmed so (every directory stamped, nothing repaired) are kept in the index with
// the index's write generation read in the same snapshot as the rows (ValueCountCache.h).
// While the generation is the same, no row changed: the next call checks the directories'
// stamps and answers the kept counts without reading a row. Any row change, by whatever
// writer, or a stamp that no longer holds, sends it back to the rows.
//
// A directory the index keeper vouches for (IndexVoucher.h, asked before anything is read)
// is neither looked at nor listed: its rows are its files'. So with the keeper's word an
// unchanged library costs no look at its directories at all.
//
// A value changed in place by a program that bypasses the kit keeps its old row until a
// query, `reindex` or the index keeper sees the file; this call reads no attribute of a file
// whose inode is the one indexed.
//
// Threads: any thread; the repairs and the stamps are transactions of the index's
// connection, and a failure to write them only costs the next call its listings.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {

struct VolumeInfo;

struct IndexValue {
	std::string value;  // as the index keeps it: strings without their terminating NUL
	int64 count = 0;
};

class IndexValues {
public:
	// The values of the index `name` in the index's order (by their bytes), and the index's
	// type. B_ENTRY_NOT_FOUND when the volume has no index database or no such index; the
	// database's own status when it cannot be read.
	static status_t Read(const VolumeInfo& volume, const std::string& name, type_code* type,
		std::vector<IndexValue>* values);
};

}  // namespace bekit

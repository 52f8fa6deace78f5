// What one volume's index holds for the entries of one directory, for a walk that compares
// the index with the file system directory by directory (ReindexWalker), so that its memory
// grows with the largest directory, not with the volume.
//
// Rows and stamps are keyed by stored path (AttrIndex.h), so a directory's entries are not
// one range: "a/b c" sorts between "a/b" and "a/b/c". Read walks the range of keys below the
// directory and, at the first key of a deeper entry, notes that entry's leaf and seeks past
// its whole subtree (leaf + "0": '0' follows '/'). Its cost is one seek per child with rows
// below it, plus the rows of the directory's own entries.
//
//   call       reads / writes
//   ------------------------------------------------------------------------------------
//   Read       entries and stamps of the directory's own entries, by leaf; the leaves of
//              entries that have rows or stamps below them
//   ReadOne    entries and the stamp of exactly one path
//   DropBelow  removes the rows and stamps strictly below a path (not its own)
//
// Threads: as the index's other calls; each takes the index's mutex and writes the rows the
// index put off first, so the answer is what the open transaction holds.
#pragma once

#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "AttrIndex.h"
#include "FileStamp.h"

namespace bekit {

class DirectoryRows {
public:
	// One entry as the index holds it. The rows' paths are left empty: the entry's path is
	// known to whoever asked.
	struct Held {
		std::vector<std::pair<std::string, IndexRow>> rows;  // (index name, row)
		bool stamped = false;
		FileStamp stamp;
	};
	using Entries = std::unordered_map<std::string, Held>;

	// `directory`, `path`: host paths. With `stamps` false no stamp is read.
	static status_t Read(AttrIndex& index, const std::string& directory, bool stamps,
		Entries* entries, std::set<std::string>* below);
	static status_t ReadOne(AttrIndex& index, const std::string& path, bool stamps, Held* held);
	// `dropped`: the number of rows removed.
	static status_t DropBelow(AttrIndex& index, const std::string& path, int64* dropped);
};

}  // namespace bekit

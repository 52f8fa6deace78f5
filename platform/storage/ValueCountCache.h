// The value counts of an index kept in the index itself, so that an index nobody changed
// answers IndexValues from one small row and a look at its directories, not by reading
// every row again.
//
// Whether rows changed is told by a write generation per index name, which SQLite triggers
// on the entries table raise on every row inserted, updated or deleted, whoever writes it
// (any bekit writer, an older build, a program writing the database itself). The triggers
// and the counts' tables are made by the first listing that would keep counts; an index
// never listed costs its writers nothing.
//
//   table / trigger                          holds
//   ------------------------------------------------------------------------------------
//   write_generations(attr BLOB PRIMARY KEY,  per index name, raised by each row change;
//     n INTEGER)                              no row is generation 0
//   entries_counted_insert / _update /        AFTER each row change of entries: n + 1 for
//     _delete                                 the row's attr (old and new on an update)
//   value_counts(attr BLOB PRIMARY KEY,       the counts answered at `generation`, when all
//     generation INTEGER, directories          `directories` directories holding the rows
//     INTEGER, counts BLOB)                    were stamped in listed_directories
//   counts BLOB: per value, in the index's order, its size (4 bytes, little-endian), its
//   bytes, its count (8 bytes, little-endian)
//
// A snapshot is read inside one read transaction together with the rows it would stand
// for (IndexValues.cpp), so a generation and the rows it was read with always belong
// together. Counts are kept only by a listing that repaired nothing and stamped every
// directory, and only when the generations were already tracked when its rows were read
// (rows changed before the triggers existed raised nothing).
//
// Threads: under the index's mutex (the caller holds it); the writes are transactions of
// the index's connection and best effort: failing, they only cost the next listing.
#pragma once

#include <string>
#include <vector>

#include <SupportDefs.h>

#include "AttrIndex.h"
#include "IndexValues.h"

namespace bekit {

class ValueCountCache {
public:
	struct Snapshot {
		bool tracked = false;  // write_generations exists
		int64 generation = 0;
		bool cached = false;  // value_counts holds counts of this generation
		int64 directories = 0;
		std::vector<IndexValue> values;
	};

	// A read transaction around the snapshot and the rows, unless one is open already
	// (`*began` says whether EndRead must end it).
	static status_t BeginRead(AttrIndex& index, bool* began);
	static void EndRead(AttrIndex& index, bool began);
	static status_t Read(AttrIndex& index, const std::string& attr, Snapshot* snapshot);

	// Makes the generations' table and triggers.
	static status_t Track(AttrIndex& index);
	static status_t Keep(AttrIndex& index, const std::string& attr, int64 generation,
		int64 directories, const std::vector<IndexValue>& values);
};

}  // namespace bekit

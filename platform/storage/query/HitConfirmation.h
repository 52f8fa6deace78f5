// Whether an index row still holds on its file and the file matches the predicate: the
// scanned attribute is read first (it says whether the row holds, and the row is repaired
// by it, RowRepair.h), then whatever else the predicate names, each once per candidate.
//
//   the row                                     confirmed by
//   vouched for by the keeper, no value kept,   the index alone, when the directory can be
//   nobody opening the hits                     reached: the row itself when the predicate
//                                               names only the scanned attribute, else
//                                               the path's rows
//   otherwise                                   the file, read through a descriptor
//                                               unless the caller only collects refs
//                                               (then by path, ReadCache.h)
//   a file that is there but cannot be read     the path's rows in the index; the caller's
//                                               own open then says why it cannot be read
// A confirmed hit goes to the read cache (HitHandOver.h).
//
// Threads: one query's, on the thread that runs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DirectoryReach.h"
#include "HitHandOver.h"
#include "index/IndexRow.h"
#include "Predicate.h"
#include "QueryScan.h"
#include "VolumeTable.h"

struct entry_ref;

namespace bekit {

class AttrIndex;
class BatchScan;
struct QueryCandidate;

class HitConfirmation {
public:
	// `owner` is the query's key in the read cache; `rows` its scans, read by `index`.
	HitConfirmation(const void* owner, const VolumeInfo& volume, AttrIndex& index,
		const Predicate& predicate, const BatchScan& rows)
		: fOwner(owner), fVolume(volume), fIndex(index), fPredicate(predicate), fRows(rows)
	{}

	// Whether the row holds and its file matches; `ref`, when given, is set to the hit.
	bool Confirm(const QueryScan& scan, const IndexRow& row, entry_ref* ref);

private:
	// The same for a row the keeper vouches for; empty when it cannot say (the directory
	// cannot be reached).
	std::optional<bool> TakeVouched(const QueryScan& scan, const IndexRow& row,
		const std::string& dir, const std::string& leaf, entry_ref* ref);
	const Predicate::Attribute& ReadAttribute(QueryCandidate* candidate, const std::string& name);
	bool TakeIndexedAttributes(QueryCandidate* candidate);
	bool MatchesPredicate(QueryCandidate* candidate);

	const void* fOwner;
	const VolumeInfo& fVolume;
	AttrIndex& fIndex;
	const Predicate& fPredicate;
	const BatchScan& fRows;
	DirectoryReach fReach;
	// What the candidate showed of each attribute read.
	HitHandOver::Attributes fAttributes;
	// The predicate names no attribute but the one each scan reads (so a row is all of it).
	std::optional<bool> fOneAttribute;
	// A hit taken on the keeper's word without its values (its directory holds directories)
	// was opened by the caller, and none so far carried them: the rest are confirmed.
	bool fValuesWanted = false;
	bool fCarriedValues = false;
	// The candidate's directory and leaf, kept between candidates so that their buffers are.
	std::string fDirectory;
	std::string fLeaf;
};

}  // namespace bekit

// A query's repair of the row it scanned, from what the file shows of the scanned
// attribute, so that the index heals where it is read:
//
//   the file                                             the index
//   gone                                                 drops every row of the path
//   without the attribute, or with one of a type the     drops the row
//   index does not hold (IndexedValue::TypeFits)
//   showing another type or value                        puts the row as the file shows it
//   the same, or unreadable                              is left as it is
// The index is locked only to be written: what is decided is the row as scanned.
#pragma once

#include "Predicate.h"

namespace bekit {

class AttrIndex;
struct QueryCandidate;

class RowRepair {
public:
	static void Apply(AttrIndex& index, const QueryCandidate& candidate,
		const Predicate::Attribute& own);
};

}  // namespace bekit

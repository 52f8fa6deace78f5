/*
 * Compares what the candidate's file showed with the scanned row and drops or rewrites the row
 * where they differ, taking the index lock only around the write.
 */
#include "RowRepair.h"

#include "AttrIndex.h"
#include "index/IndexedValue.h"
#include "IndexLock.h"
#include "QueryCandidate.h"

namespace bekit {

void RowRepair::Apply(AttrIndex& index, const QueryCandidate& candidate,
	const Predicate::Attribute& own)
{
	const QueryScan& scan = candidate.scan;
	const IndexRow& row = candidate.row;
	if (candidate.gone) {
		IndexLock lock(index);
		index.DropPath(row.path);
	} else if (candidate.OwnAbsent(own)
		|| (own.present && !IndexedValue::TypeFits(scan.indexType, own.type))) {
		IndexLock lock(index);
		index.Drop(scan.attribute, row.path);
	} else if (own.present) {
		// The row holds the normalized value, so the file's bytes are normalized before comparing.
		if (own.type != row.type
			|| IndexedValue::NormalizedView(own.type, own.value) != row.value) {
			IndexLock lock(index);
			// Copying the row keeps its other fields; only type and value change.
			IndexRow repaired = row;
			IndexedValue::SetValue(&repaired, own.type, own.value);
			index.Put(scan.attribute, repaired);
		}
	}
}

}  // namespace bekit

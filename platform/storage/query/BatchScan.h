// A query's scans read from the index in batches: a small first batch (most callers want
// one answer or a few), then larger ones, each after the cursor of the last row read.
// Besides the rows, what holds for them as read: the keeper's word for the index, asked
// before the first row (IndexVoucher.h), and whether values may be kept in the store for
// the files (AttrStore.h), asked after the rows, with the session reading those values.
//
// Threads: one query's, on the thread that runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AttrIndex.h"
#include "IndexVoucher.h"
#include "KeptAttributes.h"
#include "QueryScan.h"
#include "VolumeTable.h"

namespace bekit {

class BatchScan {
public:
	// Reads the first batch, so that an unreadable index fails here. `index` is the
	// query's, held by it while rows are read.
	status_t Start(const std::shared_ptr<AttrIndex>& index, const VolumeInfo& volume,
		std::vector<QueryScan> scans);
	// The next row and the scan that read it; valid until the next call. B_ENTRY_NOT_FOUND
	// after the last; a failed read ends every scan.
	status_t Next(const QueryScan** scan, const IndexRow** row);

	const std::vector<QueryScan>& Scans() const { return fScans; }
	const IndexVoucher& Voucher() const { return fVoucher; }
	// The epoch the rows are read in, when the keeper vouched (IndexEpoch.h); 0: none.
	uint64 Epoch() const { return fEpoch; }
	bool MayBeKept() const { return fMayBeKept; }
	KeptAttributes::Session* KeptSession() const { return fKeptSession.get(); }

private:
	status_t NextBatch();

	AttrIndex* fIndex = nullptr;
	std::weak_ptr<AttrIndex> fSharedIndex;
	VolumeInfo fVolume;
	std::vector<QueryScan> fScans;
	size_t fScanPosition = 0;
	std::vector<IndexRow> fBatch;
	size_t fBatchPosition = 0;
	bool fStarted = false;
	bool fScanDone = false;
	bool fAskedVoucher = false;
	IndexVoucher fVoucher;
	uint64 fEpoch = 0;
	bool fMayBeKept = false;
	std::unique_ptr<KeptAttributes::Session> fKeptSession;
};

}  // namespace bekit

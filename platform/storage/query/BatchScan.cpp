/*
 * Walks a list of scans one after another and hands out their rows singly from a buffer that is
 * refilled in batches. Start loads the first batch; Next serves from it, reads more when it runs
 * out, and moves on when a scan is done. `scans` must not be empty, as the first read takes its
 * first element.
 */
#include "BatchScan.h"

#include "index/KeptTable.h"
#include "IndexEpoch.h"
#include "IndexLock.h"

namespace bekit {

namespace {

const int kFirstBatch = 8;
const int kBatch = 512;

}  // namespace

status_t BatchScan::Start(const std::shared_ptr<AttrIndex>& index, const VolumeInfo& volume,
	std::vector<QueryScan> scans)
{
	fIndex = index.get();
	fSharedIndex = index;
	fVolume = volume;
	fScans = std::move(scans);
	return NextBatch();
}

status_t BatchScan::NextBatch()
{
	if (!fAskedVoucher) {
		fAskedVoucher = true;
		if (fVoucher.Ask(fVolume))
			fEpoch = IndexEpoch::Begin(fVolume, fVoucher, fSharedIndex.lock());
	}
	const QueryScan& scan = fScans[fScanPosition];
	int limit = fStarted ? kBatch : kFirstBatch;
	std::string cursorValue = scan.kind == QueryScan::Exact ? scan.value : scan.lower;
	std::string cursorPath;
	// Copied, since the read below overwrites the batch.
	if (!fBatch.empty()) {
		cursorValue = fBatch.back().value;
		cursorPath = fBatch.back().path;
	}
	status_t status;
	if (scan.kind == QueryScan::Exact)
		status = fIndex->ScanExact(scan.attribute, scan.value, cursorPath, limit, &fBatch);
	else
		status = fIndex->ScanRange(scan.attribute, cursorValue, cursorPath, scan.hasUpper,
			scan.upper, scan.upperInclusive, limit, &fBatch);
	fStarted = true;
	fBatchPosition = 0;
	// A short batch ends the scan. With exactly 8 matches the first batch is full, and a second
	// read finding none ends it.
	fScanDone = status != B_OK || int(fBatch.size()) < limit;
	// Asked after the rows were read: a row seen had its kept value committed with it.
	if (status == B_OK && !fMayBeKept)
		fMayBeKept = KeptTable(IndexLock(*fIndex)).Any();
	// The kept values that confirm them are read in one transaction taken after them.
	if (fMayBeKept && !fKeptSession)
		fKeptSession = std::make_unique<KeptAttributes::Session>(fVolume);
	if (fKeptSession)
		fKeptSession->Renew();
	return status;
}

status_t BatchScan::Next(const QueryScan** scan, const IndexRow** row)
{
	while (fScanPosition < fScans.size()) {
		if (fBatchPosition < fBatch.size()) {
			*scan = &fScans[fScanPosition];
			*row = &fBatch[fBatchPosition++];
			return B_OK;
		}
		if (fScanDone) {
			fScanPosition++;
			// Leftover rows would give the next scan this one's cursor.
			fBatch.clear();
			fBatchPosition = 0;
			fStarted = false;
			fScanDone = false;
			if (fScanPosition >= fScans.size())
				break;
		}
		status_t status = NextBatch();
		if (status != B_OK) {
			// Later calls then answer B_ENTRY_NOT_FOUND, so only this one reports the error.
			fScanPosition = fScans.size();
			return status;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

}  // namespace bekit

#include "Query.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <Entry.h>
#include <Errors.h>
#include <Volume.h>

#include "AttrIndex.h"
#include "LiveQuery.h"
#include "PathSet.h"
#include "Predicate.h"
#include "query/AnsweredFiles.h"
#include "query/BatchScan.h"
#include "query/HitConfirmation.h"
#include "query/ScanPlanner.h"
#include "ReadCache.h"
#include "VolumePresence.h"
#include "VolumeTable.h"

// A query: its plan of index scans (query/ScanPlanner.h), read in batches
// (query/BatchScan.h), each row confirmed on its file (query/HitConfirmation.h), each file
// answered once.
class BQuery::Private {
public:
	bool fetched = false;
	status_t fetchStatus = B_NO_INIT;
	bool hasVolume = false;
	bekit::VolumeInfo volume;
	std::string predicateText;
	bool hasPredicate = false;
	bekit::Predicate predicate;

	std::shared_ptr<bekit::AttrIndex> index;
	bekit::BatchScan rows;
	std::optional<bekit::HitConfirmation> confirmation;
	bekit::PathSet seen;
	bekit::AnsweredFiles answered;
	std::string lastPath;
	std::shared_ptr<bekit::QueryUpdateSink> sink;
	std::unique_ptr<bekit::LiveQuery> live;

	~Private() { bekit::ReadCache::DropHitOf(this); }

	status_t Next(std::string* path, entry_ref* ref);
};

status_t BQuery::Private::Next(std::string* path, entry_ref* ref)
{
	if (!fetched || fetchStatus != B_OK)
		return fetched ? fetchStatus : B_NO_INIT;
	// A lone exact scan meets each file once: it goes on after the last path, in path order.
	// Other scans can meet a file again (another scan, or a row repaired ahead of the scan).
	const std::vector<bekit::QueryScan>& scans = rows.Scans();
	const bool once = scans.size() == 1 && scans.front().kind == bekit::QueryScan::Exact;
	const bekit::QueryScan* scan;
	const bekit::IndexRow* row;
	status_t status;
	while ((status = rows.Next(&scan, &row)) == B_OK) {
		uint64 hash = once ? 0 : bekit::PathSet::Hash(row->path);
		if (!once && seen.Contains(row->path, hash))
			continue;
		if (!confirmation->Confirm(*scan, *row, ref) || !answered.First(*row))
			continue;
		if (!once)
			seen.Insert(row->path, hash);
		*path = row->path;
		return B_OK;
	}
	return status;
}

BQuery::BQuery() : fPrivate(std::make_unique<Private>())
{}

BQuery::~BQuery()
{}

status_t BQuery::Clear()
{
	fPrivate = std::make_unique<Private>();
	return B_OK;
}

status_t BQuery::SetVolume(const BVolume* volume)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	if (!volume || volume->InitCheck() != B_OK)
		return B_BAD_VALUE;
	fPrivate->volume = bekit::VolumeInfo{volume->fDevice, volume->fRoot, volume->fDatabase};
	fPrivate->hasVolume = true;
	return B_OK;
}

status_t BQuery::SetPredicate(const char* expression)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	if (!expression)
		return B_BAD_VALUE;
	fPrivate->predicateText = expression;
	fPrivate->hasPredicate = false;
	status_t status = fPrivate->predicate.Parse(expression);
	if (status != B_OK)
		return status;
	fPrivate->hasPredicate = true;
	return B_OK;
}

status_t BQuery::GetPredicate(char* buffer, size_t length)
{
	if (!buffer)
		return B_BAD_VALUE;
	if (!fPrivate->hasPredicate)
		return B_NO_INIT;
	if (length < fPrivate->predicateText.size() + 1)
		return B_BAD_VALUE;
	memcpy(buffer, fPrivate->predicateText.c_str(), fPrivate->predicateText.size() + 1);
	return B_OK;
}

size_t BQuery::PredicateLength()
{
	return fPrivate->hasPredicate ? fPrivate->predicateText.size() + 1 : 0;
}

dev_t BQuery::TargetDevice() const
{
	return fPrivate->hasVolume ? fPrivate->volume.device : dev_t(B_NO_INIT);
}

status_t BQuery::Fetch()
{
	Private& p = *fPrivate;
	if (p.fetched)
		return B_NOT_ALLOWED;
	if (!p.hasVolume || !p.hasPredicate)
		return p.predicateText.empty() || p.hasPredicate || !p.hasVolume ? B_NO_INIT : B_BAD_VALUE;
	p.fetched = true;
	auto fail = [&p](status_t status) {
		p.fetchStatus = status;
		p.confirmation.reset();
		p.index.reset();
		return status;
	};
	status_t status = bekit::AttrIndex::Open(p.volume, false, &p.index);
	if (status != B_OK)
		return fail(status == B_ENTRY_NOT_FOUND ? B_UNSUPPORTED : status);
	std::optional<std::vector<bekit::QueryScan>> plan;
	status = bekit::ScanPlanner(*p.index).Plan(p.predicate.Root(), &plan);
	if (status != B_OK)
		return fail(status);
	if (!plan || plan->empty())
		return fail(B_BAD_INDEX);
	if (!bekit::VolumePresence::Online(p.volume)) {
		// Its files are not there to confirm the rows by, nor gone: nothing is found,
		// nothing repaired.
		p.index.reset();
		p.fetchStatus = B_OK;
		return B_OK;
	}
	status = p.rows.Start(p.index, p.volume, std::move(*plan));
	if (status != B_OK)
		return fail(status);
	p.confirmation.emplace(&p, p.volume, *p.index, p.predicate, p.rows);
	if (p.sink) {
		p.live = std::make_unique<bekit::LiveQuery>(p.volume, p.predicateText, p.sink);
		status = p.live->Start();
		if (status != B_OK) {
			p.live.reset();
			return fail(status);
		}
	}
	p.fetchStatus = B_OK;
	return B_OK;
}

bool BQuery::IsLive() const
{
	return fPrivate->sink != nullptr;
}

status_t BQuery::bekit_SetUpdateSink(std::shared_ptr<bekit::QueryUpdateSink> sink)
{
	if (fPrivate->fetched)
		return B_NOT_ALLOWED;
	fPrivate->sink = std::move(sink);
	return B_OK;
}

status_t BQuery::GetNextRef(entry_ref* ref)
{
	if (!ref)
		return B_BAD_VALUE;
	// Next changes the path only for a match.
	return fPrivate->Next(&fPrivate->lastPath, ref);
}

status_t BQuery::GetNextEntry(BEntry* entry, bool traverse)
{
	if (!entry)
		return B_BAD_VALUE;
	entry_ref ref;
	std::string path;
	status_t status = fPrivate->Next(&path, &ref);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	fPrivate->lastPath = path;
	return entry->SetTo(path.c_str(), traverse);
}

status_t BQuery::Rewind()
{
	return B_ERROR;
}

int32 BQuery::CountEntries()
{
	return B_ERROR;
}

const char* BQuery::bekit_LastPath() const
{
	return fPrivate->lastPath.c_str();
}

#include "StampKeeper.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include <Errors.h>

#include "AttrIndex.h"
#include "index/StampTable.h"
#include "IndexLock.h"
#include "IndexTransaction.h"
#include "KillPoint.h"
#include "RunIntents.h"
#include "TrackAttributes.h"
#include "VolumeTable.h"

using bekit::FileStamp;

StampKeeper::StampKeeper(const std::vector<std::string>& paths, bool skip, bool record)
	: fPaths(paths), fSkip(skip), fRecord(record), fWalkStarted(FileStamp::Now())
{
	for (const std::string& path : paths) {
		char resolved[PATH_MAX];
		fCanonical.push_back(
			realpath(path.c_str(), resolved) ? std::string(resolved) : std::string());
	}
	// Read from the index while the walk runs, which they are no part of.
	if (fSkip)
		fLoader = std::thread([this] {
			for (size_t i = 0; i < fCanonical.size(); i++)
				Load(i);
		});
}

StampKeeper::~StampKeeper()
{
	if (fLoader.joinable())
		fLoader.join();
}

void StampKeeper::KeyOf(const std::string& path, const FileCollector::Seen& seen,
	std::string* key) const
{
	key->clear();
	const std::string& top = fCanonical[seen.argument];
	const std::string& given = fPaths[seen.argument];
	if (!seen.direct || top.empty() || path.compare(0, given.size(), given) != 0)
		return;
	// The walk joins names to the path as given, without following links to directories.
	size_t rest = given.size();
	key->append(top);
	if (rest == path.size())
		return;
	if (path[rest] == '/')
		rest++;
	if (top != "/")
		key->push_back('/');
	key->append(path, rest, std::string::npos);
}

void StampKeeper::Load(size_t argument)
{
	const std::string& top = fCanonical[argument];
	if (top.empty())
		return;
	auto table = bekit::VolumeTable::Current();
	const bekit::VolumeInfo* volume = table->ForPath(top);
	std::shared_ptr<bekit::AttrIndex> index;
	if (!volume || !bekit::AttrIndex::Exists(*volume)
		|| bekit::AttrIndex::Open(*volume, false, &index) != B_OK)
		return;
	// A missing index is created by this run, and the stamps with it dropped.
	for (const TrackAttributes::Index& wanted : TrackAttributes::Indexes()) {
		type_code type;
		if (index->IndexType(wanted.name, &type) != B_OK || type != wanted.type)
			return;
	}
	{
		bekit::IndexLock lock(*index);
		bekit::StampTable(lock).Under(top, [this](const std::string& key, const FileStamp& stamp) {
			fKnown.push_back(Known{fKeys.size(), key.size(), stamp});
			fKeys += key;
		});
	}
	// The index answers in key order; a second argument's stamps may interleave.
	auto before = [this](const Known& a, const Known& b) {
		return fKeys.compare(a.offset, a.length, fKeys, b.offset, b.length) < 0;
	};
	if (!std::is_sorted(fKnown.begin(), fKnown.end(), before))
		std::sort(fKnown.begin(), fKnown.end(), before);
}

const StampKeeper::Known* StampKeeper::Find(const std::string& key)
{
	auto is = [&](size_t i) {
		return i < fKnown.size() && fKeys.compare(fKnown[i].offset, fKnown[i].length, key) == 0;
	};
	if (is(fCursor))
		return &fKnown[fCursor++];
	auto found = std::lower_bound(fKnown.begin(), fKnown.end(), key,
		[this](const Known& known, const std::string& wanted) {
			return fKeys.compare(known.offset, known.length, wanted) < 0;
		});
	fCursor = size_t(found - fKnown.begin());
	return is(fCursor) ? &fKnown[fCursor++] : nullptr;
}

bool StampKeeper::Spares(const std::string& key, const FileCollector::Seen& seen)
{
	if (!fSkip || key.empty())
		return false;
	if (fLoader.joinable())
		fLoader.join();
	const Known* known = Find(key);
	// Only a stamp of tagwright's own: one of reindex or the keeper says nothing of tags.
	return known && known->stamp.tagged && known->stamp.Spares(seen.look);
}

void StampKeeper::Read(const std::string& path, const std::string& key, const FileStamp& look)
{
	if (fRecord && !key.empty()) {
		FileStamp stamp = look;
		stamp.taken = fWalkStarted;
		fFresh[path] = Fresh{key, stamp, false};
	}
}

void StampKeeper::Written(const std::string& path, const std::string& key)
{
	struct stat st;
	if (!fRecord || key.empty() || lstat(key.c_str(), &st) != 0) {
		fFresh.erase(path);
		return;
	}
	fFresh[path] = Fresh{key, FileStamp::Of(st, 0), true};
}

void StampKeeper::Forget(const std::string& path)
{
	fFresh.erase(path);
}

void StampKeeper::Commit(RunIntents& intents)
{
	// A look in the tick of the writes could miss a change made right after them.
	int64 latest = 0;
	for (const auto& [path, fresh] : fFresh) {
		if (fresh.written)
			latest = std::max(latest, fresh.stamp.ctime);
	}
	int64 wait = latest + FileStamp::kMargin + 1 - FileStamp::Now();
	if (latest > 0 && wait > 0)
		std::this_thread::sleep_for(std::chrono::nanoseconds(wait));

	auto table = bekit::VolumeTable::Current();
	std::map<bekit::AttrIndex*,
		std::pair<std::shared_ptr<bekit::AttrIndex>,
			std::vector<std::pair<std::string, FileStamp>>>>
		byIndex;
	for (const std::shared_ptr<bekit::AttrIndex>& index : intents.Indexes())
		byIndex[index.get()].first = index;
	const bekit::VolumeInfo* lastVolume = nullptr;
	std::shared_ptr<bekit::AttrIndex> lastIndex;
	for (auto& [path, fresh] : fFresh) {
		if (fresh.written) {
			int64 taken = FileStamp::Now();
			struct stat st;
			if (lstat(fresh.key.c_str(), &st) != 0 || !fresh.stamp.Same(st))
				continue;  // changed since: the next run reads it
			fresh.stamp = FileStamp::Of(st, taken);
		}
		const bekit::VolumeInfo* volume = table->ForPath(fresh.key);
		if (!volume)
			continue;
		// Files come volume by volume: each volume's index is looked up once.
		if (volume != lastVolume) {
			lastVolume = volume;
			lastIndex.reset();
			if (bekit::AttrIndex::Exists(*volume)
				&& bekit::AttrIndex::Open(*volume, false, &lastIndex) != B_OK)
				lastIndex.reset();
		}
		if (!lastIndex)
			continue;
		std::shared_ptr<bekit::AttrIndex> index = lastIndex;
		auto& entry = byIndex[index.get()];
		entry.first = index;
		fresh.stamp.tagged = true;
		entry.second.emplace_back(fresh.key, fresh.stamp);
	}
	for (auto& [raw, entry] : byIndex) {
		bekit::AttrIndex& index = *entry.first;
		bekit::IndexTransaction transaction(index);
		if (transaction.Status() != B_OK)
			continue;  // the intents stay: the next opening reads the run's files again
		status_t status = B_OK;
		for (const auto& [key, stamp] : entry.second) {
			if (status == B_OK)
				status = index.PutStamp(key, stamp);
		}
		if (status == B_OK)
			status = intents.Fulfil(raw);
		bekit::KillPoint("stamp");
		if (status == B_OK)
			transaction.Commit();
	}
	fFresh.clear();
}

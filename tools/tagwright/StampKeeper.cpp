#include "StampKeeper.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include <AttrIndex.h>
#include <Errors.h>
#include <KillPoint.h>
#include <VolumeTable.h>

#include "RunIntents.h"
#include "TrackAttributes.h"

using bekit::FileStamp;

StampKeeper::StampKeeper(const std::vector<std::string>& paths, bool skip, bool record)
	:
	fPaths(paths),
	fLoaded(paths.size(), false),
	fSkip(skip),
	fRecord(record),
	fWalkStarted(FileStamp::Now())
{
	for (const std::string& path : paths) {
		char resolved[PATH_MAX];
		fCanonical.push_back(realpath(path.c_str(), resolved) ? std::string(resolved)
			: std::string());
	}
}

std::string
StampKeeper::KeyOf(const std::string& path, const FileCollector::Seen& seen) const
{
	const std::string& top = fCanonical[seen.argument];
	const std::string& given = fPaths[seen.argument];
	if (!seen.direct || top.empty() || path.compare(0, given.size(), given) != 0)
		return std::string();
	// The walk joins names to the path as given, without following links to directories.
	std::string rest = path.substr(given.size());
	if (rest.empty())
		return top;
	if (rest[0] == '/')
		rest.erase(0, 1);
	return top == "/" ? "/" + rest : top + "/" + rest;
}

void
StampKeeper::Load(size_t argument)
{
	fLoaded[argument] = true;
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
	index->StampsUnder(top, [this](const std::string& key, const FileStamp& stamp) {
		fKnown.emplace(key, stamp);
	});
}

bool
StampKeeper::Spares(const std::string& key, const FileCollector::Seen& seen)
{
	if (!fSkip || key.empty())
		return false;
	if (!fLoaded[seen.argument])
		Load(seen.argument);
	auto known = fKnown.find(key);
	return known != fKnown.end() && known->second.Spares(seen.st);
}

void
StampKeeper::Read(const std::string& path, const std::string& key, const struct stat& st)
{
	if (fRecord && !key.empty())
		fFresh[path] = Fresh{key, FileStamp::Of(st, fWalkStarted), false};
}

void
StampKeeper::Written(const std::string& path, const std::string& key)
{
	struct stat st;
	if (!fRecord || key.empty() || lstat(key.c_str(), &st) != 0) {
		fFresh.erase(path);
		return;
	}
	fFresh[path] = Fresh{key, FileStamp::Of(st, 0), true};
}

void
StampKeeper::Forget(const std::string& path)
{
	fFresh.erase(path);
}

void
StampKeeper::Commit(RunIntents& intents)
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
	std::map<bekit::AttrIndex*, std::pair<std::shared_ptr<bekit::AttrIndex>,
		std::vector<std::pair<std::string, FileStamp>>>> byIndex;
	for (const std::shared_ptr<bekit::AttrIndex>& index : intents.Indexes())
		byIndex[index.get()].first = index;
	for (auto& [path, fresh] : fFresh) {
		if (fresh.written) {
			int64 taken = FileStamp::Now();
			struct stat st;
			if (lstat(fresh.key.c_str(), &st) != 0 || !fresh.stamp.Same(st))
				continue;  // changed since: the next run reads it
			fresh.stamp = FileStamp::Of(st, taken);
		}
		const bekit::VolumeInfo* volume = table->ForPath(fresh.key);
		std::shared_ptr<bekit::AttrIndex> index;
		if (!volume || !bekit::AttrIndex::Exists(*volume)
			|| bekit::AttrIndex::Open(*volume, false, &index) != B_OK)
			continue;
		auto& entry = byIndex[index.get()];
		entry.first = index;
		entry.second.emplace_back(fresh.key, fresh.stamp);
	}
	for (auto& [raw, entry] : byIndex) {
		bekit::AttrIndex& index = *entry.first;
		std::lock_guard<std::recursive_mutex> guard(index.Mutex());
		if (index.Begin() != B_OK)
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
			status = index.Commit();
		if (status != B_OK)
			index.Rollback();
	}
	fFresh.clear();
}

/*
 * Cover announces the run's paths once per index and keeps the ids it gets back, which Fulfil
 * later hands to the same index. The shared pointer in each Held keeps the index alive, so the raw
 * pointer used as its key stays valid.
 */
#include "RunIntents.h"

#include <climits>
#include <cstdlib>

#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "VolumeTable.h"

RunIntents::RunIntents(const std::vector<std::string>& paths, bool recursive)
	: fRecursive(recursive)
{
	for (const std::string& path : paths) {
		char resolved[PATH_MAX];
		fPaths.push_back(realpath(path.c_str(), resolved) ? std::string(resolved) : std::string());
	}
}

bool RunIntents::Cover(const bekit::VolumeInfo& volume,
	const std::shared_ptr<bekit::AttrIndex>& index)
{
	if (fHeld.count(index.get()) > 0)
		return true;
	std::vector<bekit::AttrIndex::Intent> intents;
	for (const std::string& path : fPaths) {
		if (path.empty())
			continue;
		// For a run on /music, a volume rooted at /music/disk gets its own root as the intent, not
		// the path above it.
		if (bekit::PathIsWithin(path, volume.root))
			intents.push_back({path, fRecursive});
		else if (bekit::PathIsWithin(volume.root, path))
			intents.push_back({volume.root, true});  // a volume inside the tree
	}
	Held held{index, {}};
	if (index->Intend(intents, &held.ids) != B_OK)
		return false;
	// Kept only after success, so a failed Cover is tried again at the next call.
	fHeld[index.get()] = std::move(held);
	return true;
}

status_t RunIntents::Fulfil(bekit::AttrIndex* index)
{
	auto found = fHeld.find(index);
	return found == fHeld.end() ? B_OK : index->Fulfil(found->second.ids);
}

std::vector<std::shared_ptr<bekit::AttrIndex>> RunIntents::Indexes() const
{
	std::vector<std::shared_ptr<bekit::AttrIndex>> indexes;
	for (const auto& entry : fHeld)
		indexes.push_back(entry.second.index);
	return indexes;
}

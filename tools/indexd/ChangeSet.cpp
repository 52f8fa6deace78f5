#include "ChangeSet.h"

#include <map>

#include "HostPaths.h"
#include "Reindex.h"

namespace {

// Whether `path` lies in (or is) one of `trees`, which are sorted.
bool InTrees(const std::set<std::string>& trees, const std::string& path)
{
	auto after = trees.upper_bound(path);
	// A tree holding path sorts at or before it; walk back over siblings like "a-b" < "a/".
	for (auto it = after; it != trees.begin();) {
		--it;
		if (bekit::PathIsWithin(path, *it))
			return true;
		if (it->empty() || path.compare(0, 1, *it, 0, 1) != 0)
			break;
	}
	return false;
}

}  // namespace

void ChangeSet::Collapse(const std::string& top)
{
	for (std::set<std::string>* paths : {&fEntries, &fTrees})
		for (auto it = paths->begin(); it != paths->end();)
			it = bekit::PathIsWithin(*it, top) ? paths->erase(it) : std::next(it);
	fTrees.insert(top);
}

void ChangeSet::Take(std::set<std::string>* trees, std::set<std::string>* passes)
{
	trees->clear();
	passes->clear();
	// A tree sorts before the trees below it, so testing against those already kept is enough: /a
	// is taken first, and /a/b is then dropped.
	for (const std::string& tree : fTrees)
		if (!InTrees(*trees, tree))
			trees->insert(tree);
	std::map<std::string, std::vector<const std::string*>> byDirectory;
	for (const std::string& entry : fEntries)
		if (!InTrees(*trees, entry))
			byDirectory[bekit::ParentPath(entry)].push_back(&entry);
	for (const auto& [directory, entries] : byDirectory) {
		// With 16 entries left in /a the pass is /a itself; with 15 it is the 15 entries.
		if (entries.size() >= kEntriesPerPass)
			passes->insert(directory);
		else
			for (const std::string* entry : entries)
				passes->insert(*entry);
	}
	fEntries.clear();
	fTrees.clear();
}

bool ChangeSet::Apply(const std::function<void(const char* path, status_t status)>& onError)
{
	std::set<std::string> trees, passes;
	Take(&trees, &passes);
	bool applied = true;
	// A path gone is applied too: its rows went with it.
	auto done = [](status_t status) { return status == B_OK || status == B_ENTRY_NOT_FOUND; };
	for (const std::string& tree : trees)
		applied = done(bekit::Reindex(tree.c_str(), true, nullptr, onError)) && applied;
	for (const std::string& pass : passes)
		applied = done(bekit::Reindex(pass.c_str(), false, nullptr, onError)) && applied;
	return applied;
}

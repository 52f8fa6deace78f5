// ChangeSet: the paths other programs changed since the index was last brought in line,
// and bringing it in line through bekit::Reindex (the one index-writing path every writer
// shares, so its stamps and its crash promise hold here too).
//
// A path is either an entry (its own attributes, or its being gone) or a tree (the entry
// and everything below it: a directory moved, removed or made). Entries below a tree and
// trees below another are folded into it; many entries of one directory become one pass
// over that directory (kEntriesPerPass), so a burst costs a few walks, not a transaction
// per file.
//
// Memory: one path per changed entry until the next Apply; the keeper applies at least
// every kMaxDelay (see IndexDaemon.h) and at most kMaxPending paths are held: beyond that
// the whole tree of the watch is caught up instead.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <SupportDefs.h>

class ChangeSet {
public:
	static constexpr size_t kEntriesPerPass = 16;
	static constexpr size_t kMaxPending = 200000;

	// An entry that changed: its own attributes, or its being gone.
	void AddEntry(const std::string& path) { fEntries.insert(path); }
	// A tree that changed: the entry and everything below it.
	void AddTree(const std::string& path) { fTrees.insert(path); }
	bool Empty() const { return fEntries.empty() && fTrees.empty(); }
	size_t Size() const { return fEntries.size() + fTrees.size(); }
	// Forgets every path within `top` and takes `top` as a tree instead: how the set stays
	// within kMaxPending paths.
	void Collapse(const std::string& top);
	// The changed paths, folded as above: trees (recursive) and entries or directories
	// to pass over (not recursive). Forgets them.
	void Take(std::set<std::string>* trees, std::set<std::string>* passes);
	// Brings the indexes in line with every changed path and forgets them. `onError` hears
	// the paths that could not be read. False when a walk failed as a whole (its path, or
	// an index database).
	bool Apply(const std::function<void(const char* path, status_t status)>& onError);

private:
	std::set<std::string> fEntries;
	std::set<std::string> fTrees;
};

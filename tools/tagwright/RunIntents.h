// The intents a tagwright run holds in each index it writes to (see AttrIndex.h): its
// paths, announced before the first batch of attribute writes on the volume, and fulfilled
// with the run's last commit there. A run that is killed leaves them for the next opening
// of the index, which reindexes those paths.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace bekit {
class AttrIndex;
struct VolumeInfo;
}  // namespace bekit

class RunIntents {
public:
	// paths: the run's command-line paths; recursive as the run is.
	RunIntents(const std::vector<std::string>& paths, bool recursive);

	// Before the first transaction on index carries attribute writes. False when the
	// intents could not be committed: the files are then written one by one, each
	// announcing itself.
	bool Cover(const bekit::VolumeInfo& volume, const std::shared_ptr<bekit::AttrIndex>& index);

	// Inside the run's last transaction on index.
	status_t Fulfil(bekit::AttrIndex* index);

	// The indexes holding intents of this run.
	std::vector<std::shared_ptr<bekit::AttrIndex>> Indexes() const;

private:
	std::vector<std::string> fPaths;  // canonical, empty where the path does not resolve
	bool fRecursive;
	struct Held {
		std::shared_ptr<bekit::AttrIndex> index;
		std::vector<int64> ids;
	};
	std::map<bekit::AttrIndex*, Held> fHeld;
};

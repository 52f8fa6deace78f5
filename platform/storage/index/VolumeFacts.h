// The volume table of an index (AttrIndex.h): facts of the volume by key, such as its file
// system's identity (VolumePresence.h). An index made before volumes had facts has none.
//
// Threads: under the connection's lock, which the IndexLock it is made from holds.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace bekit {

class IndexLock;
class StatementCache;

class VolumeFacts {
public:
	explicit VolumeFacts(const IndexLock& lock);

	// B_ENTRY_NOT_FOUND for a fact never written.
	status_t Get(const std::string& key, std::string* value);
	status_t Set(const std::string& key, const std::string& value);

private:
	StatementCache& fStatements;
};

}  // namespace bekit

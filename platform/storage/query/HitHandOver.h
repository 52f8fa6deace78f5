// A confirmed hit handed to the read cache (ReadCache.h), for the node that opens it next:
// the ref, the descriptor it was read through, the leaf seen there (vouched, unless the
// index answered for the file), and, with a descriptor or for a regular file, the values
// read, which are then not looked at again.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "Predicate.h"

struct entry_ref;

namespace bekit {

struct QueryCandidate;

class HitHandOver {
public:
	using Attributes = std::vector<std::pair<std::string, Predicate::Attribute>>;

	// Sets `ref` to the hit; false when the leaf makes no ref. `owner` is the query's own
	// key in the read cache; `attributes` are moved from.
	static bool Give(const void* owner, QueryCandidate* candidate, Attributes* attributes,
		dev_t device, ino_t directory, const std::string& dir, const std::string& leaf,
		entry_ref* ref);
};

}  // namespace bekit

/*
 * Fills in the caller's ref for a confirmed hit, then moves the descriptor, stamp and values read
 * into the read cache.
 */
#include "HitHandOver.h"

#include <EntryRef.h>

#include "QueryCandidate.h"
#include "ReadCache.h"

namespace bekit {

bool HitHandOver::Give(const void* owner, QueryCandidate* candidate, Attributes* attributes,
	dev_t device, ino_t directory, const std::string& dir, const std::string& leaf, entry_ref* ref)
{
	ref->device = device;
	ref->directory = directory;
	ref->bekit_set_directory_path(dir.c_str());
	// Failing here comes before anything is moved, so the candidate still owns its descriptor and
	// closes it.
	if (ref->set_name(leaf.c_str()) != B_OK)
		return false;
	ReadCache::Hit& hit = candidate->hit;
	// The leaf was read there; not so for a hit the index answered for.
	if (!candidate->fromIndex)
		ReadCache::Vouch(ref, hit.stamp);
	if (hit.fd >= 0 || hit.regularFile) {
		for (auto& [name, attribute] : *attributes)
			if (attribute.present)
				hit.attributes.push_back({name, attribute.type, std::move(attribute.value)});
	}
	ReadCache::OfferHit(owner, ref->device, ref->directory, dir, leaf, std::move(hit));
	// The descriptor went with the hit; -1 keeps the candidate's destructor from closing it.
	hit.fd = -1;
	return true;
}

}  // namespace bekit

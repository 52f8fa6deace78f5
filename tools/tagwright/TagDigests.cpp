/*
 * Loads the digests stored for one path at construction, answers Known from that copy, and has
 * Record write back those that are new or different. A null fIndex stands for no usable index:
 * Known then finds nothing and Record does nothing.
 */
#include "TagDigests.h"

#include <Errors.h>

#include "AttrIndex.h"
#include "index/TagDigestTable.h"
#include "IndexLock.h"
#include "VolumeTable.h"

TagDigests::TagDigests(const std::string& path) : fPath(path)
{
	auto table = bekit::VolumeTable::Recent();
	const bekit::VolumeInfo* volume = table->ForPath(path);
	if (volume == nullptr || !bekit::AttrIndex::Exists(*volume)
		|| bekit::AttrIndex::Open(*volume, false, &fIndex) != B_OK
		|| bekit::TagDigestTable(bekit::IndexLock(*fIndex)).Read(path, &fDigests) != B_OK) {
		fIndex.reset();
		fDigests.clear();
	}
}

int64 TagDigests::Of(type_code type, const std::string& bytes)
{
	// The type code goes in first, high byte first, so the same bytes under another type give
	// another digest. Stored digests depend on these constants and this order; changing either
	// would make unchanged values look different.
	uint64 hash = 1469598103934665603ull;
	auto add = [&hash](unsigned char c) {
		hash ^= c;
		hash *= 1099511628211ull;
	};
	for (int shift = 24; shift >= 0; shift -= 8)
		add(static_cast<unsigned char>(type >> shift));
	for (unsigned char c : bytes)
		add(c);
	return static_cast<int64>(hash);
}

bool TagDigests::Known(const std::string& name, int64* digest) const
{
	auto found = fDigests.find(name);
	if (found == fDigests.end())
		return false;
	*digest = found->second;
	return true;
}

void TagDigests::Record(const std::vector<std::pair<std::string, int64>>& digests)
{
	if (fIndex == nullptr)
		return;
	std::vector<const std::pair<std::string, int64>*> fresh;
	for (const auto& digest : digests) {
		auto found = fDigests.find(digest.first);
		if (found == fDigests.end() || found->second != digest.second)
			fresh.push_back(&digest);
	}
	if (fresh.empty())
		return;
	// Best effort: a digest missing costs only that a later hand-set value is not known.
	bekit::IndexLock lock(*fIndex);
	bekit::TagDigestTable table(lock);
	// The copy in memory follows only a successful Put, so a digest that failed is offered again
	// by the next Record.
	for (const auto* digest : fresh)
		if (table.Put(fPath, digest->first, digest->second) == B_OK)
			fDigests[digest->first] = digest->second;
}

#include "TagDigests.h"

#include <Errors.h>

#include "AttrIndex.h"
#include "index/TagDigestTable.h"
#include "IndexLock.h"
#include "VolumeTable.h"

TagDigests::TagDigests(const std::string& path)
	:
	fPath(path)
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

int64
TagDigests::Of(type_code type, const std::string& bytes)
{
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

bool
TagDigests::Known(const std::string& name, int64* digest) const
{
	auto found = fDigests.find(name);
	if (found == fDigests.end())
		return false;
	*digest = found->second;
	return true;
}

void
TagDigests::Record(const std::string& name, int64 digest)
{
	auto found = fDigests.find(name);
	if (fIndex == nullptr || (found != fDigests.end() && found->second == digest))
		return;
	// Best effort: a digest missing costs only that a later hand-set value is not known.
	status_t status;
	{
		bekit::IndexLock lock(*fIndex);
		status = bekit::TagDigestTable(lock).Put(fPath, name, digest);
	}
	if (status == B_OK)
		fDigests[name] = digest;
}

/*
 * Loads resources into an owned archive, from a file or from memory, and answers lookups in it by
 * type and id, by type and name, or by position. Each load records its result in fStatus and
 * fError; the queries look only at the archive, not at fStatus. Data and name pointers handed out
 * are borrowed from archive entries, so use them before the next SetTo, Unset or destruction.
 */
#include "Resources.h"

#include <cstring>

#include "ResourceArchive.h"

BResources::BResources() : fArchive(std::make_unique<bekit::ResourceArchive>()), fStatus(B_NO_INIT)
{}

BResources::BResources(const char* path)
	: fArchive(std::make_unique<bekit::ResourceArchive>()), fStatus(B_NO_INIT)
{
	// A constructor can't return the result, so it stays in fStatus.
	SetTo(path);
}

// Defined here because unique_ptr needs the complete ResourceArchive type to delete it.
BResources::~BResources() = default;

status_t BResources::SetTo(const char* path)
{
	// Text from an earlier load must not outlive it.
	fError.clear();
	fStatus = fArchive->ReadFile(path, &fError);
	return fStatus;
}

status_t BResources::SetTo(const void* archive, size_t size)
{
	fError.clear();
	fStatus = fArchive->Parse(archive, size, &fError);
	return fStatus;
}

status_t BResources::SetToImage()
{
	// The kernel's link always names the file this process was started from, wherever it lies.
	return SetTo("/proc/self/exe");
}

void BResources::Unset()
{
	fArchive->MakeEmpty();
	fStatus = B_NO_INIT;
	fError.clear();
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) const
{
	const bekit::ResourceEntry* entry = fArchive->Find(type, id);
	if (entry == nullptr)
		return nullptr;
	// Written only on success; a failed lookup leaves the caller's value as it was.
	if (outSize != nullptr)
		*outSize = entry->data.size();
	// An empty resource still answers a non-null pointer so that presence is visible.
	static const uint8 kEmpty = 0;
	return entry->data.empty() ? &kEmpty : entry->data.data();
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) const
{
	const bekit::ResourceEntry* entry = fArchive->Find(type, name);
	// The name only yields an id; the overload above then looks the entry up again and fills
	// outSize.
	return entry != nullptr ? LoadResource(type, entry->id, outSize) : nullptr;
}

bool BResources::HasResource(type_code type, int32 id) const
{
	return fArchive->Find(type, id) != nullptr;
}

bool BResources::HasResource(type_code type, const char* name) const
{
	return fArchive->Find(type, name) != nullptr;
}

bool BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound,
	const char** nameFound, size_t* lengthFound) const
{
	const bekit::ResourceEntry* entry = fArchive->EntryAt(byIndex);
	if (entry == nullptr)
		return false;
	if (typeFound != nullptr)
		*typeFound = entry->type;
	if (idFound != nullptr)
		*idFound = entry->id;
	if (nameFound != nullptr)
		*nameFound = entry->name.c_str();
	if (lengthFound != nullptr)
		*lengthFound = entry->data.size();
	return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound,
	const char** nameFound, size_t* lengthFound) const
{
	if (andIndex < 0)
		return false;
	int32 seen = 0;
	// andIndex counts only entries of byType. With types A, B, A and andIndex 1 for A, the match
	// is at i = 2, and that archive-wide position goes to the first overload.
	for (int32 i = 0; i < fArchive->CountEntries(); i++) {
		const bekit::ResourceEntry* entry = fArchive->EntryAt(i);
		if (entry->type != byType)
			continue;
		if (seen++ == andIndex)
			return GetResourceInfo(i, nullptr, idFound, nameFound, lengthFound);
	}
	return false;
}

bool BResources::GetResourceInfo(type_code byType, int32 andID, const char** nameFound,
	size_t* lengthFound) const
{
	const bekit::ResourceEntry* entry = fArchive->Find(byType, andID);
	if (entry == nullptr)
		return false;
	if (nameFound != nullptr)
		*nameFound = entry->name.c_str();
	if (lengthFound != nullptr)
		*lengthFound = entry->data.size();
	return true;
}

bool BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound,
	size_t* lengthFound) const
{
	const bekit::ResourceEntry* entry = fArchive->Find(byType, andName);
	if (entry == nullptr)
		return false;
	if (idFound != nullptr)
		*idFound = entry->id;
	if (lengthFound != nullptr)
		*lengthFound = entry->data.size();
	return true;
}

status_t BResources::ReadResource(type_code type, int32 id, void* data, off_t offset,
	size_t length) const
{
	const bekit::ResourceEntry* entry = fArchive->Find(type, id);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	// The sign is tested before the cast, which would turn a negative offset into a huge one.
	// Testing offset against the size first keeps the subtraction from wrapping: of 10 bytes,
	// offset 8 leaves 2, so length 3 is refused, while offset 10 with length 0 passes.
	if (offset < 0 || uint64(offset) > entry->data.size()
		|| length > entry->data.size() - size_t(offset))
		return B_BAD_VALUE;
	// A zero-length read skips memcpy, which must not get null pointers even for no bytes.
	if (length > 0)
		memcpy(data, entry->data.data() + offset, length);
	return B_OK;
}

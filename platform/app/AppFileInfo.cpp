/*
 * Reads an application's signature, type, flags, version, icons and supported types from its
 * resources. SetTo loads fResources from a path or from memory, and the getters then look up one
 * entry each by type code and fixed id. Arguments are checked first, then the load status, then
 * the entry's presence and its format. A getter that fails leaves the caller's output untouched.
 */
#include "AppFileInfo.h"

#include <Message.h>

#include "IconColorMap.h"
#include "ResourceArchive.h"

#include <cstring>

namespace {

constexpr type_code kMimeStringType = bekit_fourcc('M', 'I', 'M', 'S');
constexpr type_code kAppFlagsType = bekit_fourcc('A', 'P', 'P', 'F');
constexpr type_code kAppVersionType = bekit_fourcc('A', 'P', 'P', 'V');
constexpr type_code kLargeIconType = bekit_fourcc('I', 'C', 'O', 'N');
constexpr type_code kMiniIconType = bekit_fourcc('M', 'I', 'C', 'N');

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// Bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
uint32 ReadLE32(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

}  // namespace

BAppFileInfo::BAppFileInfo() = default;

// The status of SetTo is dropped here; getters check fResources.InitCheck() before they read.
BAppFileInfo::BAppFileInfo(const char* path)
{
	SetTo(path);
}

BAppFileInfo::~BAppFileInfo() = default;

status_t BAppFileInfo::SetTo(const char* path)
{
	return fResources.SetTo(path);
}

status_t BAppFileInfo::SetTo(const void* archive, size_t size)
{
	return fResources.SetTo(archive, size);
}

// The lookup goes by type code and id; the name serves just to tell B_BAD_DATA from
// B_ENTRY_NOT_FOUND. `out` must have room for B_MIME_TYPE_LENGTH bytes, terminator included.
status_t BAppFileInfo::GetString(const char* name, int32 id, char* out) const
{
	if (out == nullptr)
		return B_BAD_VALUE;
	if (fResources.InitCheck() != B_OK)
		return fResources.InitCheck();
	const bekit::ResourceEntry* entry = fResources.Archive().Find(kMimeStringType, id);
	if (entry == nullptr) {
		// Present under another type code is malformed, not missing.
		for (int32 i = 0; i < fResources.Archive().CountEntries(); i++) {
			if (fResources.Archive().EntryAt(i)->name == name)
				return B_BAD_DATA;
		}
		return B_ENTRY_NOT_FOUND;
	}
	const std::vector<uint8>& data = entry->data;
	// The first zero byte must also be the last byte: "ab\0" passes, while "ab" without a
	// terminator and "a\0b\0" are both refused.
	if (data.empty() || data.size() > B_MIME_TYPE_LENGTH
		|| memchr(data.data(), 0, data.size()) != data.data() + data.size() - 1)
		return B_BAD_DATA;
	memcpy(out, data.data(), data.size());
	return B_OK;
}

status_t BAppFileInfo::GetSignature(char* signature) const
{
	return GetString("BEOS:APP_SIG", 1, signature);
}

status_t BAppFileInfo::GetType(char* type) const
{
	return GetString("BEOS:TYPE", 2, type);
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (flags == nullptr)
		return B_BAD_VALUE;
	if (fResources.InitCheck() != B_OK)
		return fResources.InitCheck();
	const bekit::ResourceEntry* entry = fResources.Archive().Find(kAppFlagsType, 1);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	if (entry->data.size() != 4)
		return B_BAD_DATA;
	*flags = ReadLE32(entry->data.data());
	return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
	if (info == nullptr || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
		return B_BAD_VALUE;
	if (fResources.InitCheck() != B_OK)
		return fResources.InitCheck();
	const bekit::ResourceEntry* entry = fResources.Archive().Find(kAppVersionType, 1);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	if (entry->data.size() != 2 * kVersionRecordSize)
		return B_BAD_DATA;
	// The kind doubles as the index of its record, and the size check above admits exactly two
	// records, so the accepted kinds must have the values 0 and 1.
	const uint8* record = entry->data.data() + size_t(kind) * kVersionRecordSize;
	info->major = ReadLE32(record);
	info->middle = ReadLE32(record + 4);
	info->minor = ReadLE32(record + 8);
	info->variety = ReadLE32(record + 12);
	info->internal = ReadLE32(record + 16);
	// Five 4-byte numbers take up the first 20 bytes; the short text follows, and the long one
	// starts at 84, 64 bytes later.
	memcpy(info->short_info, record + 20, sizeof info->short_info);
	memcpy(info->long_info, record + 84, sizeof info->long_info);
	// A record that fills a text field completely still reads as a terminated string.
	info->short_info[sizeof info->short_info - 1] = '\0';
	info->long_info[sizeof info->long_info - 1] = '\0';
	return B_OK;
}

status_t BAppFileInfo::GetIcon(uint8* pixels, icon_size which) const
{
	if (pixels == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON))
		return B_BAD_VALUE;
	if (fResources.InitCheck() != B_OK)
		return fResources.InitCheck();
	const bekit::ResourceEntry* entry =
		fResources.Archive().Find(which == B_LARGE_ICON ? kLargeIconType : kMiniIconType, 101);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	// The value of `which` is the icon's side in pixels, one byte per pixel, so this check also
	// bounds the copy into `pixels`.
	if (entry->data.size() != size_t(which) * size_t(which))
		return B_BAD_DATA;
	memcpy(pixels, entry->data.data(), entry->data.size());
	return B_OK;
}

status_t BAppFileInfo::bekit_GetIconRGBA(uint8* rgba, icon_size which) const
{
	if (rgba == nullptr)
		return B_BAD_VALUE;
	// Sized for the larger icon, so either kind fits; GetIcon refuses other sizes before writing.
	// `rgba` needs 4 * which * which bytes.
	uint8 pixels[size_t(B_LARGE_ICON) * size_t(B_LARGE_ICON)];
	status_t status = GetIcon(pixels, which);
	if (status == B_OK)
		bekit::IconColorMap::ToRGBA(pixels, size_t(which) * size_t(which), rgba);
	return status;
}

status_t BAppFileInfo::GetSupportedTypes(BMessage* types) const
{
	if (types == nullptr)
		return B_BAD_VALUE;
	if (fResources.InitCheck() != B_OK)
		return fResources.InitCheck();
	const bekit::ResourceEntry* entry = fResources.Archive().Find(B_MESSAGE_TYPE, 1);
	if (entry == nullptr)
		return B_ENTRY_NOT_FOUND;
	// Unflattened into a local message first, so that malformed data cannot leave *types half
	// changed.
	BMessage read;
	if (read.Unflatten(reinterpret_cast<const char*>(entry->data.data()), entry->data.size())
		!= B_OK)
		return B_BAD_DATA;
	*types = read;
	return B_OK;
}

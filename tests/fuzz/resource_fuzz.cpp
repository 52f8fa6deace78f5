// Fuzzes the resource readers: the archive parser, the identity accessors on top of it, and
// the search for the resource section in an ELF image.
#include <AppFileInfo.h>
#include <Message.h>

#include "ResourceArchive.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int ResourceFuzzOne(const uint8_t* data, size_t size)
{
	bekit::ResourceArchive archive;
	if (archive.Parse(data, size, nullptr) == B_OK) {
		// Whatever reads writes out in the canonical layout, which reads back to itself.
		std::vector<uint8> canonical = archive.Flatten();
		bekit::ResourceArchive copy;
		if (copy.Parse(canonical.data(), canonical.size(), nullptr) != B_OK
			|| copy.Flatten() != canonical || copy.CountEntries() != archive.CountEntries())
			abort();
		BAppFileInfo info;
		if (info.SetTo(data, size) != B_OK)
			abort();
		char text[B_MIME_TYPE_LENGTH];
		uint32 flags;
		version_info version;
		uint8 icon[32 * 32];
		BMessage types;
		info.GetSignature(text);
		info.GetType(text);
		info.GetAppFlags(&flags);
		info.GetVersionInfo(&version, B_APP_VERSION_KIND);
		info.GetVersionInfo(&version, B_SYSTEM_VERSION_KIND);
		info.GetIcon(icon, B_LARGE_ICON);
		info.GetIcon(icon, B_MINI_ICON);
		info.GetSupportedTypes(&types);
	}

	uint64 offset = 0, length = 0;
	auto readAt = [data, size](uint64 at, void* buffer, size_t count) {
		if (at > size || count > size - at)
			return false;
		memcpy(buffer, data + at, count);
		return true;
	};
	if (bekit::ResourceArchive::LocateInElf(readAt, size, &offset, &length, nullptr) == B_OK) {
		if (offset > size || length > size - offset)
			abort();
		archive.Parse(data + offset, size_t(length), nullptr);
	}
	return 0;
}

#ifndef BEKIT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return ResourceFuzzOne(data, size);
}
#endif

// BAppFileInfo: an application's identity as its resources state it: signature, type, launch
// flags, version records, icons and supported types.
//
// Resource layouts (integers little-endian):
//   BEOS:APP_SIG     'MIMS' 1    the signature and a terminating zero byte
//   BEOS:TYPE        'MIMS' 2    the file's type and a terminating zero byte
//   BEOS:APP_FLAGS   'APPF' 1    uint32: launch mode (low two bits), B_BACKGROUND_APP, B_ARGV_ONLY
//   BEOS:APP_VERSION 'APPV' 1    two version_info records of 340 bytes: the application's, then
//                                the system's. A record is major, middle, minor, variety,
//                                internal (uint32 each, at 0, 4, 8, 12, 16), short_info (64
//                                bytes at 20) and long_info (256 bytes at 84), both zero-padded
//   BEOS:FILE_TYPES  'MSGG' 1    a flattened message, its "types" strings the supported types
//   BEOS:L:STD_ICON  'ICON' 101  32 x 32 pixels, row by row, one byte each in the colour map
//                                of IconColorMap.h
//   BEOS:M:STD_ICON  'MICN' 101  16 x 16 pixels in the same form
#pragma once

#include <Errors.h>
#include <SupportDefs.h>

#include "Resources.h"

class BMessage;

// Launch flags (BEOS:APP_FLAGS).
#ifndef B_SINGLE_LAUNCH
#define B_SINGLE_LAUNCH (0x0)
#define B_MULTIPLE_LAUNCH (0x1)
#define B_EXCLUSIVE_LAUNCH (0x2)
#define B_LAUNCH_MASK (0x3)
#define B_BACKGROUND_APP (0x4)
#define B_ARGV_ONLY (0x8)
#endif

enum version_kind {
	B_APP_VERSION_KIND = 0,
	B_SYSTEM_VERSION_KIND = 1,
};

// Varieties of a version record.
enum {
	B_APPV_DEVELOPMENT = 0,
	B_APPV_ALPHA = 1,
	B_APPV_BETA = 2,
	B_APPV_GAMMA = 3,
	B_APPV_GOLDEN_MASTER = 4,
	B_APPV_FINAL = 5,
};

struct version_info {
	uint32 major;
	uint32 middle;
	uint32 minor;
	uint32 variety;
	uint32 internal;
	char short_info[64];
	char long_info[256];
};

enum icon_size {
	B_LARGE_ICON = 32,
	B_MINI_ICON = 16,
};

class BAppFileInfo {
public:
	static constexpr size_t kVersionRecordSize = 340;

	BAppFileInfo();
	// Same as SetTo(path).
	explicit BAppFileInfo(const char* path);
	~BAppFileInfo();

	// The identity of the executable (or bare archive) at `path`.
	status_t SetTo(const char* path);
	// The identity carried by resources already read.
	status_t SetTo(const void* archive, size_t size);
	status_t InitCheck() const { return fResources.InitCheck(); }
	const BResources& Resources() const { return fResources; }

	// `signature` and `type` need B_MIME_TYPE_LENGTH bytes. Each answers B_ENTRY_NOT_FOUND when
	// the resource is missing and B_BAD_DATA when it is malformed (wrong type code or size, a
	// string without its terminating zero or too long).
	status_t GetSignature(char* signature) const;
	status_t GetType(char* type) const;
	status_t GetAppFlags(uint32* flags) const;
	status_t GetVersionInfo(version_info* info, version_kind kind) const;
	// `pixels` receives which * which bytes in the colour map of IconColorMap.h.
	status_t GetIcon(uint8* pixels, icon_size which) const;
	// The same icon as which * which * 4 bytes (red, green, blue, alpha; transparent as alpha
	// 0), for a desktop that shows it.
	status_t bekit_GetIconRGBA(uint8* rgba, icon_size which) const;
	// Unflattens BEOS:FILE_TYPES into `types`.
	status_t GetSupportedTypes(BMessage* types) const;

	BAppFileInfo(const BAppFileInfo&) = delete;
	BAppFileInfo& operator=(const BAppFileInfo&) = delete;

private:
	status_t GetString(const char* name, int32 id, char* out) const;

	BResources fResources;
};

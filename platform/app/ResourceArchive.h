// bekit's resource archive: typed, numbered, named blobs that an executable carries with it
// (its signature, flags, version, icons). `rc` writes archives; BResources reads them.
//
// Layout. All integers are unsigned 32-bit little-endian unless said otherwise; offsets count
// from the first byte of the archive.
//
//   header (16 bytes)
//   | offset | size | field                                                             |
//   |--------|------|-------------------------------------------------------------------|
//   | 0      | 4    | magic: the bytes 'B' 'K' 'R' 'S'                                  |
//   | 4      | 4    | format version: 1                                                 |
//   | 8      | 4    | entry count N, at most kMaxEntries                                |
//   | 12     | 4    | total archive size in bytes, header included, at most kMaxSize    |
//
//   entry table: N entries of 24 bytes, from offset 16
//   | offset | size | field                                                             |
//   |--------|------|-------------------------------------------------------------------|
//   | +0     | 4    | type code ('MIMS' is 0x4d494d53)                                  |
//   | +4     | 4    | id, signed                                                        |
//   | +8     | 4    | name offset                                                       |
//   | +12    | 4    | name length in bytes, no terminator, at most kMaxNameLength        |
//   | +16    | 4    | data offset                                                       |
//   | +20    | 4    | data size in bytes                                                |
//
//   names and data follow the table, in entry order, unpadded.
//
// Checks on reading, each answered with B_BAD_DATA and a sentence saying what is wrong: the
// magic and version; the total size equals the bytes given; the table fits; every name and
// data range lies inside the archive and after the table (computed without overflow); names
// are non-empty and hold no zero byte; no two entries share a type and id, or a type and name.
//
// Inside an executable the archive is the content of the ELF section kSectionName, a section
// the loader never maps; `strip` keeps it (it removes symbols and debug sections only).
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string>
#include <vector>

namespace bekit {

struct ResourceEntry {
	type_code type = 0;
	int32 id = 0;
	std::string name;
	std::vector<uint8> data;
};

class ResourceArchive {
public:
	static constexpr uint32 kMagic = 0x53524b42;  // "BKRS" read little-endian
	static constexpr uint32 kVersion = 1;
	static constexpr size_t kHeaderSize = 16;
	static constexpr size_t kEntrySize = 24;
	static constexpr uint32 kMaxEntries = 4096;
	static constexpr uint32 kMaxSize = 16 * 1024 * 1024;
	static constexpr uint32 kMaxNameLength = 255;
	static constexpr const char* kSectionName = ".bekit.rsrc";

	// Reads an archive; on failure the archive is left empty and `error` says why.
	status_t Parse(const void* bytes, size_t size, std::string* error = nullptr);
	// The archive's bytes, in the layout above.
	std::vector<uint8> Flatten() const;

	// B_NAME_IN_USE when the type and id, or the type and name, are taken; B_BAD_VALUE for an
	// empty name, a name too long or holding a zero byte.
	status_t Add(type_code type, int32 id, const std::string& name, const void* data, size_t size);

	const ResourceEntry* Find(type_code type, int32 id) const;
	const ResourceEntry* Find(type_code type, const char* name) const;
	int32 CountEntries() const { return int32(fEntries.size()); }
	const ResourceEntry* EntryAt(int32 index) const;
	void MakeEmpty() { fEntries.clear(); }

	// Reads `size` bytes at `offset` of some image into `buffer`; false when it cannot.
	using ReadAtFunction = std::function<bool(uint64 offset, void* buffer, size_t size)>;

	// Finds the resource section in an ELF image of `imageSize` bytes. B_OK with its offset and
	// size; B_NAME_NOT_FOUND when the image is an ELF file without one; B_BAD_DATA (and `error`)
	// when the image is not ELF or its headers are inconsistent.
	static status_t LocateInElf(const ReadAtFunction& readAt, uint64 imageSize, uint64* offset,
		uint64* size, std::string* error = nullptr);

	// Reads the archive of a file: an ELF executable carrying the section, or a bare archive as
	// `rc` writes it. `error` names the file and the fault.
	status_t ReadFile(const char* path, std::string* error = nullptr);

private:
	std::vector<ResourceEntry> fEntries;
};

}  // namespace bekit

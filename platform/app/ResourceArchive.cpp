/*
 * Reads, builds and writes resource archives, and finds them inside ELF executables. ReadFile
 * decides whether a file is a bare archive or an ELF image, uses LocateInElf for the latter, and
 * hands the bytes to Parse. Parse and Add apply the same limits and uniqueness rules to fEntries,
 * so what Flatten writes can be parsed again. Lookups return pointers into fEntries, which stay
 * good only until the entries change.
 */
#include "ResourceArchive.h"

#include <Errors.h>

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bekit {

namespace {

// Assembling the value byte by byte works at any alignment and on any host byte order: 42 4b 52 53
// gives 0x53524b42.
uint32 ReadLE32(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

void AppendLE32(std::vector<uint8>& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out.push_back(uint8(value >> (8 * i)));
}

// Overwrites four bytes that must already exist in `out`; it does not grow the vector.
void PutLE32(std::vector<uint8>& out, size_t at, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out[at + i] = uint8(value >> (8 * i));
}

status_t Fail(std::string* error, const std::string& why)
{
	if (error != nullptr)
		*error = why;
	return B_BAD_DATA;
}

bool ValidName(const std::string& name)
{
	return !name.empty() && name.size() <= ResourceArchive::kMaxNameLength
		&& name.find('\0') == std::string::npos;
}

// ELF headers of either class, read field by field so nothing depends on host alignment.
struct SectionHeader {
	// An offset into the section name table, not the text.
	uint32 name;
	uint32 type;
	uint64 offset;
	uint64 size;
};

}  // namespace

status_t ResourceArchive::Parse(const void* bytes, size_t size, std::string* error)
{
	// Emptied first, and refilled only after the last check has passed, so a failure at any point
	// leaves no partial archive.
	fEntries.clear();
	const uint8* base = static_cast<const uint8*>(bytes);
	if (base == nullptr || size < kHeaderSize)
		return Fail(error,
			"resource archive truncated: " + std::to_string(size) + " bytes, header needs 16");
	if (ReadLE32(base) != kMagic)
		return Fail(error, "not a resource archive (bad magic)");
	if (ReadLE32(base + 4) != kVersion)
		return Fail(error,
			"resource archive version " + std::to_string(ReadLE32(base + 4)) + " is not supported");
	uint32 count = ReadLE32(base + 8);
	uint32 total = ReadLE32(base + 12);
	if (total > kMaxSize)
		return Fail(error,
			"resource archive claims " + std::to_string(total) + " bytes, more than allowed");
	if (total != size)
		return Fail(error,
			"resource archive claims " + std::to_string(total) + " bytes but "
				+ std::to_string(size) + " are present (truncated or trailing data)");
	if (count > kMaxEntries)
		return Fail(error,
			"resource archive claims " + std::to_string(count) + " entries, more than allowed");
	// With 2 entries the table ends at 16 + 2 * 24 = 64, and no name or data may start below that.
	uint64 tableEnd = kHeaderSize + uint64(count) * kEntrySize;
	if (tableEnd > total)
		return Fail(error, "resource archive entry table runs past the end");

	std::vector<ResourceEntry> entries;
	entries.reserve(count);
	for (uint32 i = 0; i < count; i++) {
		const uint8* e = base + kHeaderSize + size_t(i) * kEntrySize;
		// Widened to 64 bits so the sums below cannot wrap: offset 0xffffffff with length 255
		// would come to 254 in 32 bits and pass as inside.
		uint64 nameOffset = ReadLE32(e + 8), nameLength = ReadLE32(e + 12);
		uint64 dataOffset = ReadLE32(e + 16), dataSize = ReadLE32(e + 20);
		std::string which = "resource entry " + std::to_string(i);
		if (nameLength == 0 || nameLength > kMaxNameLength)
			return Fail(error, which + ": bad name length " + std::to_string(nameLength));
		if (nameOffset < tableEnd || nameOffset + nameLength > total)
			return Fail(error, which + ": name lies outside the archive");
		// Empty data passes too, even at an offset equal to the total, but its offset is still
		// checked.
		if (dataOffset < tableEnd || dataOffset + dataSize > total)
			return Fail(error, which + ": data lies outside the archive");
		ResourceEntry entry;
		entry.type = ReadLE32(e);
		entry.id = int32(ReadLE32(e + 4));
		entry.name.assign(reinterpret_cast<const char*>(base + nameOffset), size_t(nameLength));
		if (entry.name.find('\0') != std::string::npos)
			return Fail(error, which + ": name holds a zero byte");
		entry.data.assign(base + dataOffset, base + dataOffset + dataSize);
		// Each entry is compared with those before it; kMaxEntries bounds this quadratic work.
		for (const ResourceEntry& other : entries) {
			if (other.type == entry.type && (other.id == entry.id || other.name == entry.name))
				return Fail(error,
					which + " (\"" + entry.name + "\") duplicates the type and id or name of \""
						+ other.name + "\"");
		}
		entries.push_back(std::move(entry));
	}
	fEntries = std::move(entries);
	return B_OK;
}

std::vector<uint8> ResourceArchive::Flatten() const
{
	std::vector<uint8> out;
	AppendLE32(out, kMagic);
	AppendLE32(out, kVersion);
	AppendLE32(out, uint32(fEntries.size()));
	AppendLE32(out, 0);  // total, filled in below
	out.resize(kHeaderSize + fEntries.size() * kEntrySize);
	// The first pass assigns offsets by moving `cursor`, the second appends the bytes; both must
	// go name, then data, in entry order. One entry with a 3-byte name and 5 bytes of data puts
	// the name at 40, the data at 43 and the total at 48.
	size_t cursor = out.size();
	for (size_t i = 0; i < fEntries.size(); i++) {
		const ResourceEntry& entry = fEntries[i];
		size_t at = kHeaderSize + i * kEntrySize;
		PutLE32(out, at, entry.type);
		PutLE32(out, at + 4, uint32(entry.id));
		PutLE32(out, at + 8, uint32(cursor));
		PutLE32(out, at + 12, uint32(entry.name.size()));
		cursor += entry.name.size();
		PutLE32(out, at + 16, uint32(cursor));
		PutLE32(out, at + 20, uint32(entry.data.size()));
		cursor += entry.data.size();
	}
	for (const ResourceEntry& entry : fEntries) {
		out.insert(out.end(), entry.name.begin(), entry.name.end());
		out.insert(out.end(), entry.data.begin(), entry.data.end());
	}
	// Known only now; Parse refuses an archive whose total differs from its byte count.
	PutLE32(out, 12, uint32(out.size()));
	return out;
}

status_t ResourceArchive::Add(type_code type, int32 id, const std::string& name, const void* data,
	size_t size)
{
	// Null data is accepted with size 0, which makes an empty resource.
	if (!ValidName(name) || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	for (const ResourceEntry& other : fEntries) {
		if (other.type == type && (other.id == id || other.name == name))
			return B_NAME_IN_USE;
	}
	// The size Flatten would produce with the new entry included, so that an accepted entry cannot
	// push the archive past what Parse takes.
	uint64 total = kHeaderSize + (fEntries.size() + 1) * kEntrySize + name.size() + size;
	for (const ResourceEntry& other : fEntries)
		total += other.name.size() + other.data.size();
	if (fEntries.size() + 1 > kMaxEntries || total > kMaxSize)
		return B_BAD_VALUE;
	ResourceEntry entry;
	entry.type = type;
	entry.id = id;
	entry.name = name;
	const uint8* bytes = static_cast<const uint8*>(data);
	entry.data.assign(bytes, bytes + size);
	fEntries.push_back(std::move(entry));
	return B_OK;
}

const ResourceEntry* ResourceArchive::Find(type_code type, int32 id) const
{
	// Type and id are unique among the entries, so the first match is the only one.
	for (const ResourceEntry& entry : fEntries) {
		if (entry.type == type && entry.id == id)
			return &entry;
	}
	return nullptr;
}

const ResourceEntry* ResourceArchive::Find(type_code type, const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (const ResourceEntry& entry : fEntries) {
		if (entry.type == type && entry.name == name)
			return &entry;
	}
	return nullptr;
}

const ResourceEntry* ResourceArchive::EntryAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fEntries.size())
		return nullptr;
	return &fEntries[size_t(index)];
}

// Walks the section headers and compares names until the resource section turns up. `offset` and
// `size` are written only with B_OK, and `error` is left alone with B_NAME_NOT_FOUND.
status_t ResourceArchive::LocateInElf(const ReadAtFunction& readAt, uint64 imageSize,
	uint64* offset, uint64* size, std::string* error)
{
	unsigned char ident[EI_NIDENT];
	if (imageSize < EI_NIDENT || !readAt(0, ident, EI_NIDENT)
		|| memcmp(ident, ELFMAG, SELFMAG) != 0)
		return Fail(error, "not an ELF file");
	// The ELF structs below are filled by raw copy, without byte swapping.
	if (ident[EI_DATA] != ELFDATA2LSB)
		return Fail(error, "ELF file is not little-endian");
	bool is64 = ident[EI_CLASS] == ELFCLASS64;
	if (!is64 && ident[EI_CLASS] != ELFCLASS32)
		return Fail(error, "ELF file of unknown class");

	uint64 shoff;
	uint32 shentsize, shnum, shstrndx;
	if (is64) {
		Elf64_Ehdr eh;
		if (imageSize < sizeof eh || !readAt(0, &eh, sizeof eh))
			return Fail(error, "ELF header truncated");
		shoff = eh.e_shoff;
		shentsize = eh.e_shentsize;
		shnum = eh.e_shnum;
		shstrndx = eh.e_shstrndx;
	} else {
		Elf32_Ehdr eh;
		if (imageSize < sizeof eh || !readAt(0, &eh, sizeof eh))
			return Fail(error, "ELF header truncated");
		shoff = eh.e_shoff;
		shentsize = eh.e_shentsize;
		shnum = eh.e_shnum;
		shstrndx = eh.e_shstrndx;
	}
	// An image without section headers is valid ELF, so this means no resources rather than bad
	// data.
	if (shoff == 0 || shnum == 0)
		return B_NAME_NOT_FOUND;
	size_t wantEntry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
	// Extended numbering (shnum or shstrndx escaped into section 0) never occurs in the
	// executables built here; such files are answered as having no resources.
	if (shentsize != wantEntry || shstrndx == SHN_UNDEF || shstrndx >= SHN_LORESERVE
		|| shstrndx >= shnum)
		return B_NAME_NOT_FOUND;
	// Checks the whole table once, so readSection needs no range check for an index below shnum.
	// Subtracting from imageSize avoids a sum that could wrap.
	if (shoff > imageSize || uint64(shnum) * shentsize > imageSize - shoff)
		return Fail(error, "ELF section table lies outside the file");

	auto readSection = [&](uint32 index, SectionHeader* out) {
		uint64 at = shoff + uint64(index) * shentsize;
		if (is64) {
			Elf64_Shdr sh;
			if (!readAt(at, &sh, sizeof sh))
				return false;
			*out = {sh.sh_name, sh.sh_type, sh.sh_offset, sh.sh_size};
		} else {
			Elf32_Shdr sh;
			if (!readAt(at, &sh, sizeof sh))
				return false;
			*out = {sh.sh_name, sh.sh_type, sh.sh_offset, sh.sh_size};
		}
		return true;
	};
	// The first test keeps the subtraction from going below zero; adding offset and size could
	// wrap for a forged 64-bit header.
	auto inside = [&](const SectionHeader& s) {
		return s.offset <= imageSize && s.size <= imageSize - s.offset;
	};

	SectionHeader strings;
	if (!readSection(shstrndx, &strings) || !inside(strings))
		return Fail(error, "ELF section name table lies outside the file");
	const std::string wanted = kSectionName;
	// One byte more than the name, so the comparison covers the terminating zero: a section named
	// ".bekit.rsrc2" shares the first 11 bytes but fails on the twelfth.
	std::vector<char> name(wanted.size() + 1);
	for (uint32 i = 0; i < shnum; i++) {
		SectionHeader section;
		if (!readSection(i, &section))
			return Fail(error, "ELF section header unreadable");
		// SHT_NOBITS sections occupy no bytes in the file. A name starting fewer than 12 bytes
		// before the end of the table cannot match, so it is skipped without being read.
		if (section.type == SHT_NOBITS || section.name >= strings.size
			|| strings.size - section.name < name.size())
			continue;
		if (!readAt(strings.offset + section.name, name.data(), name.size()))
			return Fail(error, "ELF section name unreadable");
		if (memcmp(name.data(), wanted.c_str(), name.size()) != 0)
			continue;
		// Checked for the matching section alone; odd ranges in unrelated sections do not make the
		// file fail.
		if (!inside(section))
			return Fail(error, "resource section lies outside the file");
		*offset = section.offset;
		*size = section.size;
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

// A null path returns B_BAD_VALUE without setting `error`; the later failures put the path in
// front of the reason.
status_t ResourceArchive::ReadFile(const char* path, std::string* error)
{
	fEntries.clear();
	std::string shown = path != nullptr ? path : "(null)";
	if (path == nullptr)
		return B_BAD_VALUE;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		status_t status = bekit_status_from_errno(errno);
		if (error != nullptr)
			*error = shown + ": " + strerror(errno);
		return status;
	}
	struct stat st;
	// The checks below rely on st_size and pread, which suit a regular file but not a pipe or
	// terminal.
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		if (error != nullptr)
			*error = shown + ": not a regular file";
		return B_BAD_VALUE;
	}
	uint64 fileSize = uint64(st.st_size);
	// Holds the descriptor by value, so it must not be called after the close below.
	ReadAtFunction readAt = [fd, fileSize](uint64 at, void* buffer, size_t length) {
		if (at > fileSize || length > fileSize - at)
			return false;
		size_t done = 0;
		// pread may return less than asked, so the loop goes on until the range is full. A return
		// of 0 means the file ended early, for example because it shrank after fstat, and counts
		// as failure.
		while (done < length) {
			ssize_t got =
				pread(fd, static_cast<char*>(buffer) + done, length - done, off_t(at + done));
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				return false;
			done += size_t(got);
		}
		return true;
	};

	// These defaults describe a bare archive, the whole file; LocateInElf replaces them when it
	// finds the section.
	uint64 offset = 0, size = fileSize;
	unsigned char magic[4] = {0, 0, 0, 0};
	// A file under 4 bytes is not bare and goes on to LocateInElf, which refuses it as not ELF.
	bool bare = fileSize >= 4 && readAt(0, magic, 4) && ReadLE32(magic) == kMagic;
	std::string why;
	status_t status = B_OK;
	if (!bare) {
		status = LocateInElf(readAt, fileSize, &offset, &size, &why);
		if (status == B_NAME_NOT_FOUND)
			why = "carries no resources";
	}
	// Tested before the buffer is allocated, so a huge size claimed by a header costs no memory.
	if (status == B_OK && size > kMaxSize) {
		status = B_BAD_DATA;
		why = "resource section larger than allowed";
	}
	std::vector<uint8> bytes;
	if (status == B_OK) {
		bytes.resize(size_t(size));
		// An empty section skips the read and is then refused by Parse as truncated.
		if (size > 0 && !readAt(offset, bytes.data(), bytes.size())) {
			status = B_IO_ERROR;
			why = "cannot read the resource section";
		}
	}
	close(fd);
	if (status == B_OK)
		status = Parse(bytes.data(), bytes.size(), &why);
	if (status != B_OK && error != nullptr)
		*error = shown + ": " + why;
	return status;
}

}  // namespace bekit

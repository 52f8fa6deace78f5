// resdump: lists the resources of an executable (or a bare archive) and dumps their bytes.
//   resdump FILE                          every resource: type, id, name, size, decoded
//                                         value where the type is known, and a hex dump
//   resdump --png TYPE ID OUTPUT FILE     writes the icon resource TYPE ('ICON', 'MICN') ID
//                                         of FILE as a PNG image

#include <AppFileInfo.h>

#include "IconColorMap.h"
#include "PngWriter.h"
#include "ResourceArchive.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ProgramManual.h"

namespace {

int Usage()
{
	fprintf(stderr, "usage: resdump FILE\n       resdump --png TYPE ID OUTPUT FILE\n");
	return 2;
}

// Goes from the highest byte down, so 0x4d494d53 reads 'MIMS'. Unprintable bytes become dots, so
// different codes can look alike; the listing prints the number beside it.
std::string FourCC(type_code type)
{
	std::string out = "'";
	for (int shift = 24; shift >= 0; shift -= 8) {
		char c = char(type >> shift);
		out.push_back(c >= 0x20 && c < 0x7f ? c : '.');
	}
	return out + "'";
}

// Takes a length and does not stop at zero bytes: a terminating zero shows as \x00. Quotes and
// backslashes are escaped too, so the result can be read back unambiguously.
std::string Quoted(const uint8* data, size_t size)
{
	std::string out = "\"";
	for (size_t i = 0; i < size; i++) {
		uint8 c = data[i];
		if (c == '"' || c == '\\') {
			out.push_back('\\');
			out.push_back(char(c));
		} else if (c >= 0x20 && c < 0x7f) {
			out.push_back(char(c));
		} else {
			char escape[8];
			snprintf(escape, sizeof escape, "\\x%02x", c);
			out += escape;
		}
	}
	return out + "\"";
}

// Needs four readable bytes at `p`. Each is widened to unsigned before shifting, so a high top
// byte cannot overflow a signed int; 01 02 00 00 gives 513.
uint32 LE32(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// Prints nothing for an unknown type or a size that does not suit the type; the hex dump that
// follows still shows the bytes.
void Decode(const bekit::ResourceEntry& entry)
{
	const uint8* data = entry.data.data();
	size_t size = entry.data.size();
	if (entry.type == B_MIME_STRING_TYPE || entry.type == B_STRING_TYPE) {
		printf("    string %s\n", Quoted(data, size).c_str());
	} else if (entry.type == bekit_fourcc('A', 'P', 'P', 'F') && size == 4) {
		printf("    flags 0x%08x\n", LE32(data));
	} else if (entry.type == bekit_fourcc('A', 'P', 'P', 'V')
		&& size % BAppFileInfo::kVersionRecordSize == 0) {
		// The resource may hold several version records back to back; the size test above
		// guarantees that each is whole.
		for (size_t at = 0; at < size; at += BAppFileInfo::kVersionRecordSize) {
			const uint8* r = data + at;
			// Five 32-bit numbers fill the first 20 bytes, then come 64 bytes of short text and,
			// from 84, 256 of long text. strnlen keeps to the field when no zero ends the text.
			printf("    version %u.%u.%u variety %u internal %u short %s long %s\n", LE32(r),
				LE32(r + 4), LE32(r + 8), LE32(r + 12), LE32(r + 16),
				Quoted(r + 20, strnlen((const char*)r + 20, 64)).c_str(),
				Quoted(r + 84, strnlen((const char*)r + 84, 256)).c_str());
		}
	} else if ((entry.type == bekit_fourcc('I', 'C', 'O', 'N')
				   || entry.type == bekit_fourcc('M', 'I', 'C', 'N'))
		&& size > 0) {
		// The side is derived from the byte count, one byte per pixel. Rounding alone proves
		// nothing: 250 bytes also round to 16, but 16 * 16 is 256, so they are not drawn.
		size_t side = size_t(std::lround(std::sqrt(double(size))));
		if (side * side == size) {
			// One character per pixel: '.' transparent, else a shade by brightness.
			static const char kShades[] = "@%#*+=-:";
			for (size_t y = 0; y < side; y++) {
				printf("    ");
				for (size_t x = 0; x < side; x++) {
					bekit::IconColor c = bekit::IconColorMap::ColorAt(data[y * side + x]);
					// The weights add up to ten, so the result stays within 0 to 255 and the index
					// below within the eight shades: black gives 0, 128 gives 4, white gives 7.
					int light = (c.red * 3 + c.green * 6 + c.blue) / 10;
					putchar(c.alpha == 0 ? '.' : kShades[light * 8 / 256]);
				}
				putchar('\n');
			}
		}
	}
}

void HexDump(const std::vector<uint8>& data)
{
	for (size_t at = 0; at < data.size(); at += 16) {
		printf("    %06zx ", at);
		// Runs through all 16 columns even on a short last row, padding with blanks so the text
		// column stays aligned.
		for (size_t i = at; i < at + 16; i++) {
			if (i < data.size())
				printf(" %02x", data[i]);
			else
				printf("   ");
		}
		printf("  ");
		for (size_t i = at; i < at + 16 && i < data.size(); i++)
			putchar(data[i] >= 0x20 && data[i] < 0x7f ? data[i] : '.');
		putchar('\n');
	}
}

// Takes the code bare or in single quotes, as a shell usually strips the quotes before the program
// sees them.
bool ParseType(const char* text, type_code* type)
{
	std::string s = text;
	if (s.size() == 6 && s.front() == '\'' && s.back() == '\'')
		s = s.substr(1, 4);
	if (s.size() != 4)
		return false;
	*type = bekit_fourcc(s[0], s[1], s[2], s[3]);
	return true;
}

// Arguments that cannot be parsed give the usage text and 2; a file or resource that cannot be
// used gives a message and 1.
int WritePng(const char* typeText, const char* idText, const char* output, const char* file)
{
	type_code type;
	char* end = nullptr;
	long id = strtol(idText, &end, 10);
	if (!ParseType(typeText, &type) || *end != '\0')
		return Usage();
	bekit::ResourceArchive archive;
	std::string error;
	if (archive.ReadFile(file, &error) != B_OK) {
		fprintf(stderr, "resdump: %s\n", error.c_str());
		return 1;
	}
	const bekit::ResourceEntry* entry = archive.Find(type, int32(id));
	// A missing entry or empty data leaves the side at 0, which the next test refuses together
	// with sizes that are not square.
	size_t side = entry != nullptr ? size_t(std::lround(std::sqrt(double(entry->data.size())))) : 0;
	if (entry == nullptr || side == 0 || side * side != entry->data.size()) {
		fprintf(stderr, "resdump: %s: no square icon resource %s %ld\n", file, FourCC(type).c_str(),
			id);
		return 1;
	}
	std::vector<uint8> rgba(entry->data.size() * 4);
	bekit::IconColorMap::ToRGBA(entry->data.data(), entry->data.size(), rgba.data());
	std::vector<uint32> pixels(entry->data.size());
	for (size_t i = 0; i < pixels.size(); i++) {
		const uint8* p = &rgba[i * 4];
		// Repacks the bytes red, green, blue, alpha into one number with alpha on top: 10 20 30 ff
		// becomes 0xff102030.
		pixels[i] = uint32(p[3]) << 24 | uint32(p[0]) << 16 | uint32(p[1]) << 8 | uint32(p[2]);
	}
	status_t status = bekit::PngWriter::Write(output, pixels.data(), int32(side), int32(side),
		bekit::PngWriter::Format::kRGBA);
	if (status != B_OK) {
		fprintf(stderr, "resdump: cannot write %s: %s\n", output, bekit_status_description(status));
		return 1;
	}
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	if (int answered = program_manual::Answer(argc, argv); answered >= 0)
		return answered;
	// The --png form must match in full; with any other argument count it falls through to the
	// test below, which prints the usage.
	if (argc == 6 && strcmp(argv[1], "--png") == 0)
		return WritePng(argv[2], argv[3], argv[4], argv[5]);
	if (argc != 2 || argv[1][0] == '-')
		return Usage();
	bekit::ResourceArchive archive;
	std::string error;
	if (archive.ReadFile(argv[1], &error) != B_OK) {
		fprintf(stderr, "resdump: %s\n", error.c_str());
		return 1;
	}
	for (int32 i = 0; i < archive.CountEntries(); i++) {
		const bekit::ResourceEntry& entry = *archive.EntryAt(i);
		// The name goes through Quoted with its stored length, so control characters in it cannot
		// disturb the listing.
		printf("%s 0x%08x id %d name %s size %zu\n", FourCC(entry.type).c_str(), entry.type,
			entry.id,
			Quoted(reinterpret_cast<const uint8*>(entry.name.data()), entry.name.size()).c_str(),
			entry.data.size());
		Decode(entry);
		HexDump(entry.data);
	}
	return 0;
}

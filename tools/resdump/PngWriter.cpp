/*
 * Builds a complete PNG image in memory from RGBA pixels. Encode prefixes each row with a filter
 * byte, wraps the rows in a zlib stream and passes header, stream and end marker to AppendChunk,
 * which frames each with its length and checksum.
 */
#include "PngWriter.h"

namespace {

// Inverting on entry and exit lets the result of one call be passed as `crc` to continue over more
// data.
uint32 Crc32(const uint8* data, size_t size, uint32 crc = 0)
{
	crc = ~crc;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; bit++)
			crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

void AppendBE32(std::vector<uint8>* out, uint32 value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out->push_back(uint8(value >> shift));
}

// The checksum covers the type and the body but not the length, hence the joined copy.
void AppendChunk(std::vector<uint8>* out, const char* type, const std::vector<uint8>& body)
{
	AppendBE32(out, uint32(body.size()));
	std::vector<uint8> typed(type, type + 4);
	typed.insert(typed.end(), body.begin(), body.end());
	out->insert(out->end(), typed.begin(), typed.end());
	AppendBE32(out, Crc32(typed.data(), typed.size()));
}

}  // namespace

std::vector<uint8> PngWriter::Encode(const uint8* rgba, uint32 width, uint32 height)
{
	std::vector<uint8> raw;
	for (uint32 y = 0; y < height; y++) {
		raw.push_back(0);  // filter: none
		const uint8* row = rgba + size_t(y) * width * 4;
		raw.insert(raw.end(), row, row + size_t(width) * 4);
	}

	// zlib stream of stored blocks (at most 65535 bytes each) and the Adler-32 of the data.
	std::vector<uint8> zlib = {0x78, 0x01};
	size_t at = 0;
	// Testing at the end gives even empty input one final block. A 200 x 200 image has 200 * 801 =
	// 160200 bytes, stored as 65535, 65535 and 29130.
	do {
		size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
		bool last = at + length == raw.size();
		zlib.push_back(last ? 1 : 0);
		zlib.push_back(uint8(length));
		zlib.push_back(uint8(length >> 8));
		zlib.push_back(uint8(~length));
		zlib.push_back(uint8(~length >> 8));
		zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + length));
		at += length;
	} while (at < raw.size());
	uint32 a = 1, b = 0;
	for (uint8 byte : raw) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	AppendBE32(&zlib, (b << 16) | a);

	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8> header;
	AppendBE32(&header, width);
	AppendBE32(&header, height);
	header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
	AppendChunk(&png, "IHDR", header);
	AppendChunk(&png, "IDAT", zlib);
	AppendChunk(&png, "IEND", {});
	return png;
}

/*
 * Turns 32-bit pixels into a complete PNG in memory and can put it on disk. Encode lays out the
 * rows as raw bytes, has Stored wrap them in an uncompressed zlib stream, and adds each part
 * through Chunk, which supplies length and checksum. Write calls Encode, fills a temporary file
 * and renames it over the target as the last step.
 */
#include "PngWriter.h"

#include <Errors.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace bekit {

namespace {

// Built once, before main, so two threads writing at once never race on it.
constexpr std::array<uint32, 256> MakeCrcTable()
{
	std::array<uint32, 256> table{};
	for (uint32 n = 0; n < 256; n++) {
		uint32 c = n;
		// Each entry holds the effect of eight one-bit steps, which lets Crc32 advance a whole
		// byte at a time.
		for (int k = 0; k < 8; k++)
			c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
		table[n] = c;
	}
	return table;
}

constexpr std::array<uint32, 256> kCrcTable = MakeCrcTable();

uint32 Crc32(const uint8* data, size_t length)
{
	uint32 crc = ~0u;
	for (size_t i = 0; i < length; i++)
		crc = kCrcTable[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
	return ~crc;
}

void Put32(std::vector<uint8>& out, uint32 v)
{
	out.push_back(uint8(v >> 24));
	out.push_back(uint8(v >> 16));
	out.push_back(uint8(v >> 8));
	out.push_back(uint8(v));
}

void Chunk(std::vector<uint8>& out, const char* type, const std::vector<uint8>& data)
{
	// The length counts the data alone, while the CRC runs from start and so covers the type as
	// well.
	Put32(out, uint32(data.size()));
	size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks (at most 65535 bytes each) and the Adler-32 of the data.
std::vector<uint8> Stored(const std::vector<uint8>& raw)
{
	std::vector<uint8> z = {0x78, 0x01};
	uint32 a = 1, b = 0;
	for (uint8 byte : raw) {
		// A single byte of value 1 gives a = 2 and b = 2, so the stream ends in 0x00020002.
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	size_t pos = 0;
	// 70000 bytes make a block of 65535 and a last one of 4465; the do loop writes a final block
	// even for no bytes.
	do {
		size_t len = std::min<size_t>(65535, raw.size() - pos);
		bool last = pos + len == raw.size();
		z.push_back(last ? 1 : 0);
		z.push_back(uint8(len));
		z.push_back(uint8(len >> 8));
		z.push_back(uint8(~len));
		z.push_back(uint8(~len >> 8));
		z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + len));
		pos += len;
	} while (pos < raw.size());
	Put32(z, (b << 16) | a);
	return z;
}

}  // namespace

std::vector<uint8> PngWriter::Encode(const uint32* pixels, int32 width, int32 height, Format format)
{
	if (pixels == nullptr || width <= 0 || height <= 0)
		return {};
	bool alpha = format == Format::kRGBA;
	size_t bytesPerPixel = alpha ? 4 : 3;
	std::vector<uint8> raw;
	// Each row is a filter byte plus its pixels, so two RGB pixels take 1 + 2 * 3 = 7 bytes.
	raw.reserve(size_t(height) * (size_t(width) * bytesPerPixel + 1));
	for (int32 y = 0; y < height; y++) {
		raw.push_back(0);  // filter: none
		for (int32 x = 0; x < width; x++) {
			uint32 p = pixels[size_t(y) * size_t(width) + size_t(x)];
			raw.push_back(uint8(p >> 16));
			raw.push_back(uint8(p >> 8));
			raw.push_back(uint8(p));
			if (alpha)
				raw.push_back(uint8(p >> 24));
		}
	}

	std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8> ihdr;
	Put32(ihdr, uint32(width));
	Put32(ihdr, uint32(height));
	// 8 bits per channel, colour type 2 (RGB) or 6 (RGBA), deflate, no filter, no interlace.
	ihdr.insert(ihdr.end(), {8, uint8(alpha ? 6 : 2), 0, 0, 0});
	Chunk(png, "IHDR", ihdr);
	Chunk(png, "IDAT", Stored(raw));
	Chunk(png, "IEND", {});
	return png;
}

status_t PngWriter::Write(const char* path, const uint32* pixels, int32 width, int32 height,
	Format format)
{
	if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0)
		return B_BAD_VALUE;
	std::vector<uint8> png = Encode(pixels, width, height, format);
	// The process id keeps two writers of the same file off each other's half-written copy.
	std::string temp = std::string(path) + ".part" + std::to_string(getpid());
	FILE* file = std::fopen(temp.c_str(), "wb");
	if (file == nullptr)
		return bekit_status_from_errno(errno);
	bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
	int error = ok ? 0 : errno;
	// fclose writes out what is still buffered and can fail by itself; an error from fwrite is
	// kept, as it came first.
	if (std::fclose(file) != 0 && ok) {
		ok = false;
		error = errno;
	}
	if (ok && std::rename(temp.c_str(), path) != 0) {
		ok = false;
		error = errno;
	}
	if (!ok) {
		std::remove(temp.c_str());
		status_t status = bekit_status_from_errno(error);
		// A failure must not come back as B_OK, even when errno held nothing useful.
		return status == B_OK ? B_IO_ERROR : status;
	}
	return B_OK;
}

}  // namespace bekit

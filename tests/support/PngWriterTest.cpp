/*
 * Checks the PNG writer by decoding its output with a small independent reader and comparing the
 * pixel rows. Decode walks the chunks, verifies each CRC with SlowCrc, joins the IDAT data and
 * unpacks it. It understands stored deflate blocks only, so a writer that really compressed would
 * need another decoder here. The last test covers writing to disk and the status for each failure.
 */
#include <Errors.h>

#include "PngWriter.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "TempHome.h"

namespace {

using bekit::PngWriter;

uint32 Big32(const std::vector<uint8>& b, size_t at)
{
	return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3];
}

// Bit by bit, independent of the writer's table.
uint32 SlowCrc(const uint8* data, size_t size)
{
	// The register starts with all bits set and is inverted at the end, as PNG's CRC requires.
	uint32 crc = ~0u;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int bit = 0; bit < 8; bit++)
			crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
	}
	return ~crc;
}

struct Decoded {
	uint8 colourType = 0;
	uint32 width = 0;
	uint32 height = 0;
	std::vector<uint8> raw;  // filter byte and pixel bytes of every row
};

// Walks the chunks, checking every CRC, and undoes the stored deflate blocks.
Decoded Decode(const std::vector<uint8>& png)
{
	Decoded out;
	EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
	std::vector<uint8> z;
	// A chunk is 12 bytes plus its data: length, type and CRC take four each. The bound therefore
	// still admits an empty chunk at the very end.
	for (size_t at = 8; at + 12 <= png.size();) {
		uint32 length = Big32(png, at);
		std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
		// The CRC covers the type and the data but not the length field, hence length + 4 bytes
		// starting at the type.
		EXPECT_EQ(Big32(png, at + 8 + length), SlowCrc(&png[at + 4], length + 4)) << type;
		if (type == "IHDR") {
			out.width = Big32(png, at + 8);
			out.height = Big32(png, at + 12);
			out.colourType = png[at + 17];
		} else if (type == "IDAT") {
			z.insert(z.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
		}
		at += 12 + length;
	}
	// Skips the two-byte zlib header. Each stored block then has one byte whose lowest bit marks
	// the last block, a little-endian length, and that length's complement.
	size_t pos = 2;
	bool last = false;
	while (!last && pos + 5 <= z.size()) {
		last = z[pos] & 1;
		size_t len = z[pos + 1] | size_t(z[pos + 2]) << 8;
		EXPECT_EQ(len ^ 0xffff, size_t(z[pos + 3] | z[pos + 4] << 8));
		out.raw.insert(out.raw.end(), z.begin() + long(pos + 5), z.begin() + long(pos + 5 + len));
		pos += 5 + len;
	}
	// This is Adler-32 over the unpacked bytes; the zlib stream ends with it in big-endian order,
	// right where pos stops after the last block.
	uint32 a = 1, b = 0;
	for (uint8 byte : out.raw) {
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	EXPECT_TRUE(last);
	EXPECT_EQ(Big32(z, pos), (b << 16) | a);
	return out;
}

}  // namespace

TEST(PngWriterTest, EncodesRgbOrRgbaRowByRow)
{
	// Pixels are 0xAARRGGBB: 0x80112233 gives 11 22 33 as RGB and 11 22 33 80 as RGBA. Each row
	// starts with filter byte 0.
	const uint32 pixels[] = {0x80112233, 0xff445566};
	struct Case {
		PngWriter::Format format;
		uint8 colourType;
		std::vector<uint8> raw;
	} cases[] = {
		{PngWriter::Format::kRGB, 2, {0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66}},
		{PngWriter::Format::kRGBA, 6, {0, 0x11, 0x22, 0x33, 0x80, 0, 0x44, 0x55, 0x66, 0xff}},
	};
	for (const Case& c : cases) {
		Decoded png = Decode(PngWriter::Encode(pixels, 1, 2, c.format));
		EXPECT_EQ(png.width, 1u);
		EXPECT_EQ(png.height, 2u);
		EXPECT_EQ(png.colourType, c.colourType);
		EXPECT_EQ(png.raw, c.raw);
	}
	EXPECT_TRUE(PngWriter::Encode(pixels, 0, 2).empty());
}

TEST(PngWriterTest, SplitsLargeImagesIntoSeveralBlocks)
{
	// 200 x 200 RGB is 120,200 bytes of rows: two stored blocks.
	std::vector<uint32> pixels(200 * 200);
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = uint32(i * 2654435761u);
	Decoded png = Decode(PngWriter::Encode(pixels.data(), 200, 200));
	ASSERT_EQ(png.raw.size(), 200u * 601u);
	// A row takes 1 + 3 * 200 = 601 bytes, so this index is the red byte of the last pixel, which
	// lies beyond the first block.
	EXPECT_EQ(png.raw[601 * 199 + 1 + 3 * 199], uint8(pixels.back() >> 16));
}

TEST(PngWriterTest, WritesWholeFilesOnlyAndNamesFailures)
{
	TempHome home;
	const uint32 pixel = 0xff000000;
	std::string path = home.Root() + "/shot.png";
	ASSERT_EQ(PngWriter::Write(path.c_str(), &pixel, 1, 1), B_OK);
	std::vector<uint8> expected = PngWriter::Encode(&pixel, 1, 1);
	EXPECT_EQ(ReadWholeFile(path), std::string(expected.begin(), expected.end()));

	EXPECT_EQ(PngWriter::Write((home.Root() + "/missing/shot.png").c_str(), &pixel, 1, 1),
		B_ENTRY_NOT_FOUND);
	EXPECT_EQ(PngWriter::Write(path.c_str(), &pixel, 0, 1), B_BAD_VALUE);
	// Nothing but the finished file is left behind.
	DIR* dir = opendir(home.Root().c_str());
	ASSERT_NE(dir, nullptr);
	// Any leftover whose name contains "shot" would show up here, including one from the refused
	// zero-width write.
	std::vector<std::string> names;
	while (dirent* entry = readdir(dir))
		if (std::string(entry->d_name).find("shot") != std::string::npos)
			names.push_back(entry->d_name);
	closedir(dir);
	EXPECT_EQ(names, std::vector<std::string>{"shot.png"});
}

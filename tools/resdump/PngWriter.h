// Writes RGBA pixels as a PNG file: uncompressed deflate blocks, so no codec library is
// needed for the small icons it is used for.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

class PngWriter {
public:
	// `rgba` holds width * height pixels of 4 bytes each, row by row.
	static std::vector<uint8> Encode(const uint8* rgba, uint32 width, uint32 height);
};

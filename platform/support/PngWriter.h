// Writes 32-bit pixels as a PNG, for screenshots and for icons taken out of resources.
// Deflate's stored blocks keep it free of zlib; the files are bigger than they need be,
// which does not matter for either.
//
// Thread contract: no state; any thread may call it at any time.
#pragma once

#include <SupportDefs.h>

#include <vector>

namespace bekit {

class PngWriter {
public:
	// What a pixel becomes in the file: RGB drops the alpha byte, RGBA keeps it.
	enum class Format { kRGB, kRGBA };

	// `pixels` are 0xAARRGGBB rows of `width`; the bytes of a whole PNG file. Empty when
	// width or height is not positive.
	static std::vector<uint8> Encode(const uint32* pixels, int32 width, int32 height,
		Format format = Format::kRGB);
	// Encodes and writes to `path` through a file beside it that is renamed into place, so
	// a reader never sees half a file. B_OK or an error status.
	static status_t Write(const char* path, const uint32* pixels, int32 width, int32 height,
		Format format = Format::kRGB);
};

}  // namespace bekit

// Writes 32-bit pixels as an RGB PNG. Deflate's stored blocks keep it free of zlib; the
// files are bigger than they need be, which does not matter for screenshots.
#pragma once

#include <SupportDefs.h>

namespace bekit {

class PngWriter {
public:
	// `pixels` are 0xAARRGGBB rows of `width`. B_OK or an error status.
	static status_t Write(const char* path, const uint32* pixels, int32 width, int32 height);
};

}  // namespace bekit

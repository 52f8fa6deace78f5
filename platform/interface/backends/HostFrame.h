// A host's last presented frame, as every backend keeps it: the window's canvas is copied in
// (the damaged part, or all of it when its size changed) and the part not yet shown is
// `dirty`. Guarded by the backend that holds it.
#pragma once

#include <SupportDefs.h>

#include "Canvas.h"

#include <vector>

namespace bekit {

struct HostFrame {
	std::vector<uint32> pixels;  // 0xAARRGGBB, row by row
	int32 width = 0;
	int32 height = 0;
	PixelRect dirty;

	bool Empty() const { return pixels.empty(); }
	PixelRect Whole() const { return PixelRect{0, 0, width - 1, height - 1}; }
	// Copies the damaged part of `canvas`, all of it when its size changed, and marks it
	// dirty; false when nothing was copied.
	bool Take(const Canvas& canvas, const PixelRect& damage);
};

}  // namespace bekit

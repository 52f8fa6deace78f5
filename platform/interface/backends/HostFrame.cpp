/*
 * Keeps a host's copy of its window's canvas up to date, row by row, and gathers what changed into
 * `dirty` for the backend.
 */
#include "HostFrame.h"

#include <cstring>

namespace bekit {

bool HostFrame::Take(const Canvas& canvas, const PixelRect& damage)
{
	int32 w = canvas.Width(), h = canvas.Height();
	PixelRect area = damage.Intersect(PixelRect{0, 0, w - 1, h - 1});
	if (width != w || height != h) {
		pixels.assign(size_t(w) * size_t(h), 0xffd8d8d8u);
		width = w;
		height = h;
		// The fill wiped the old pixels, so copying the damage alone would leave gray around it.
		area = PixelRect{0, 0, w - 1, h - 1};
	}
	if (area.IsEmpty())
		return false;
	const uint32* src = canvas.Pixels();
	for (int32 y = area.top; y <= area.bottom; y++) {
		std::memcpy(pixels.data() + size_t(y) * size_t(w) + size_t(area.left),
			src + size_t(y) * size_t(w) + size_t(area.left),
			size_t(area.right - area.left + 1) * 4);
	}
	dirty = dirty.Union(area);
	return true;
}

}  // namespace bekit

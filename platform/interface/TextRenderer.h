// Text laid out by Pango (HarfBuzz shaping, fontconfig fallback per character, bidirectional
// order) and rasterised by cairo into image surfaces: cairo draws colour emoji as they are,
// which a grey glyph bitmap could not. Sizes here are device pixels; BView converts.
//
// Pango's font map and fontconfig are not thread-safe, so every call goes through one
// process-wide lock. Rendered strings are kept, so that redrawing the same labels costs a
// lookup, not a layout.
#pragma once

#include <SupportDefs.h>

#include <GraphicsDefs.h>

#include <memory>
#include <string>
#include <vector>

namespace bekit {

// A rendered line: premultiplied 0xAARRGGBB pixels. Its top-left pixel lies `left` right of
// the pen and `ascent` above the baseline.
struct TextImage {
	int32 width = 0;
	int32 height = 0;
	int32 left = 0;
	int32 ascent = 0;
	// The pen's advance: the laid-out width of what was drawn.
	float advance = 0;
	std::vector<uint32> pixels;
};

// What a line became when it was laid out, for those who check that it can be read.
struct TextReport {
	// Characters no installed font has a glyph for (drawn as boxes).
	int32 unknownGlyphs = 0;
	bool ellipsized = false;
	float width = 0;
};

class TextRenderer {
public:
	static TextRenderer& Get();
	// Opens the font map on a thread of its own, once per process, so that a window's first
	// frame does not wait for fontconfig to read its configuration and cache.
	// Called when the first window is made; drawing meanwhile waits for it on the lock.
	static void Prepare();
	// Until the font map is ready. A window waits for it before it is first shown, so that
	// once a window is on the screen no thread of the kit reads the environment behind the
	// program's back (fontconfig does, and setenv elsewhere would race with it).
	static void AwaitPrepared();

	// Width in device pixels of `text` (UTF-8) at `size` device pixels.
	float StringWidth(const char* text, float size);
	void GetHeight(float size, float* ascent, float* descent, float* leading);
	// `text` in `color`; when `maxWidth` >= 0 and the text is wider, it ends in an ellipsis
	// within that width. nullptr for an empty text.
	std::shared_ptr<const TextImage> Render(const char* text, float size, rgb_color color,
		float maxWidth = -1);
	TextReport Inspect(const char* text, float size, float maxWidth = -1);

private:
	TextRenderer() = default;
	struct Impl;
	Impl& Lock();
};

}  // namespace bekit

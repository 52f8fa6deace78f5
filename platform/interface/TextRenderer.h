// Text through SDL_ttf with a font found by fontconfig. FreeType and SDL_ttf are not
// thread-safe, so every call goes through one process-wide lock; rendered strings are kept
// as coverage masks so that redrawing the same labels costs a lookup, not a rasterisation.
#pragma once

#include <SupportDefs.h>

#include <memory>
#include <vector>

namespace bekit {

struct TextMask {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8> coverage;
};

class TextRenderer {
public:
	static TextRenderer& Get();
	// Finds and opens the font on a thread of its own, once per process, so that a window's
	// first frame does not wait for fontconfig to read its configuration and cache.
	// Called when the first window is made; drawing meanwhile waits for it on the lock.
	static void Prepare();
	// Until the font is found. A window waits for it before it is first shown, so that
	// once a window is on the screen no thread of the kit reads the environment behind
	// the program's back (fontconfig does, and setenv elsewhere would race with it).
	static void AwaitPrepared();

	// Width in pixels of `text` (UTF-8) at `size`; an estimate when no font could be opened.
	float StringWidth(const char* text, float size);
	void GetHeight(float size, float* ascent, float* descent, float* leading);
	// The coverage mask of `text`, its top at the line's ascent above the baseline.
	std::shared_ptr<const TextMask> Render(const char* text, float size);

private:
	TextRenderer() = default;
	struct Impl;
	Impl& Lock();
};

}  // namespace bekit

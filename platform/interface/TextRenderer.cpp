/*
 * Measures and rasterises text through SDL_ttf, keeping fonts by whole pixel size and rendered
 * strings by size and text. The shared state sits in one Impl reached through Lock(), which takes
 * no lock itself: callers must hold sTextLock first. Setup happens once, on the thread Prepare()
 * starts or in whichever call gets the lock earlier. Without a usable font, widths and heights are
 * estimates and Render() returns null.
 */
#include "TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace bekit {

namespace {

std::mutex sTextLock;

// Takes the first readable file among fontconfig's best matches, then a fixed path; an empty
// string means no font. A best match may be of another family than the one asked for.
std::string FindFontFile()
{
	std::string found;
	if (FcInit()) {
		for (const char* family : {"DejaVu Sans", "sans-serif"}) {
			FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
			if (pattern == nullptr)
				continue;
			FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
			FcDefaultSubstitute(pattern);
			FcResult result = FcResultNoMatch;
			FcPattern* match = FcFontMatch(nullptr, pattern, &result);
			FcPatternDestroy(pattern);
			if (match != nullptr) {
				FcChar8* file = nullptr;
				// The string belongs to the match, so it is copied before the pattern is
				// destroyed.
				if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
					found = reinterpret_cast<const char*>(file);
				FcPatternDestroy(match);
			}
			if (!found.empty() && access(found.c_str(), R_OK) == 0)
				return found;
			found.clear();
		}
	}
	const char* fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	if (access(fallback, R_OK) == 0)
		return fallback;
	return std::string();
}

}  // namespace

struct TextRenderer::Impl {
	bool initialised = false;
	std::string file;
	std::map<int32, TTF_Font*> fonts;
	std::map<std::pair<int32, std::string>, std::shared_ptr<const TextMask>> cache;

	void Initialise()
	{
		if (initialised)
			return;
		// Set before the search, so a failure is not retried: file stays empty and later Font()
		// calls return null.
		initialised = true;
		file = FindFontFile();
		if (!file.empty() && TTF_Init() != 0)
			file.clear();
	}

	TTF_Font* Font(float size)
	{
		Initialise();
		if (file.empty())
			return nullptr;
		// Sizes round to whole pixels, at least 1: 12.4 shares the font of 12, and 0.3 gives 1.
		int32 px = std::max<int32>(1, int32(std::lround(size)));
		auto it = fonts.find(px);
		if (it != fonts.end())
			return it->second;
		TTF_Font* font = TTF_OpenFont(file.c_str(), px);
		if (font != nullptr)
			TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
		// A failed open is stored too, as null, so that size is not tried again.
		fonts[px] = font;
		return font;
	}
};

TextRenderer& TextRenderer::Get()
{
	// Never deleted, so threads still running at exit do not find it destroyed.
	static TextRenderer* sRenderer = new TextRenderer();
	return *sRenderer;
}

namespace {
std::once_flag sPrepareOnce;
std::shared_future<void> sPrepared;
}  // namespace

void TextRenderer::Prepare()
{
	// A second caller blocks here until sPrepared is set, though not until the font is found, so
	// AwaitPrepared() has a valid future to wait on.
	std::call_once(sPrepareOnce, [] {
		std::packaged_task<void()> task([] {
			std::lock_guard<std::mutex> guard(sTextLock);
			Get().Lock().Initialise();
		});
		sPrepared = task.get_future().share();
		std::thread(std::move(task)).detach();
	});
}

void TextRenderer::AwaitPrepared()
{
	Prepare();
	sPrepared.wait();
}

TextRenderer::Impl& TextRenderer::Lock()
{
	static Impl* sImpl = new Impl();
	return *sImpl;
}

float TextRenderer::StringWidth(const char* text, float size)
{
	if (text == nullptr || *text == '\0')
		return 0;
	std::lock_guard<std::mutex> guard(sTextLock);
	TTF_Font* font = Lock().Font(size);
	int w = 0, h = 0;
	// The estimate counts bytes, not characters: at size 12 each takes 8 pixels, so a three-byte
	// text is 24 wide.
	if (font == nullptr || TTF_SizeUTF8(font, text, &w, &h) != 0)
		return std::ceil(size * 0.6f) * float(std::strlen(text));
	return float(w);
}

void TextRenderer::GetHeight(float size, float* ascent, float* descent, float* leading)
{
	std::lock_guard<std::mutex> guard(sTextLock);
	TTF_Font* font = Lock().Font(size);
	float a = std::ceil(size * 0.8f), d = std::ceil(size * 0.25f), l = 0;
	if (font != nullptr) {
		a = float(TTF_FontAscent(font));
		// SDL_ttf reports the descent as a negative number. Leading is what the line skip adds:
		// ascent 12, descent -3 and skip 17 leave 2.
		d = float(-TTF_FontDescent(font));
		l = std::max(0.0f, float(TTF_FontLineSkip(font)) - a - d);
	}
	if (ascent)
		*ascent = a;
	if (descent)
		*descent = d;
	if (leading)
		*leading = l;
}

std::shared_ptr<const TextMask> TextRenderer::Render(const char* text, float size)
{
	if (text == nullptr || *text == '\0')
		return nullptr;
	std::lock_guard<std::mutex> guard(sTextLock);
	Impl& impl = Lock();
	// Must round as Font() does, or a mask would be kept under a size it was not drawn at.
	int32 px = std::max<int32>(1, int32(std::lround(size)));
	auto key = std::make_pair(px, std::string(text));
	auto it = impl.cache.find(key);
	if (it != impl.cache.end())
		return it->second;
	TTF_Font* font = impl.Font(size);
	if (font == nullptr)
		return nullptr;
	SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
	if (rendered == nullptr)
		return nullptr;
	// In this format alpha is the top byte of each 32-bit pixel. Only that byte is kept as
	// coverage; the colour comes in when the mask is blended.
	SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
	SDL_FreeSurface(rendered);
	if (surface == nullptr)
		return nullptr;
	auto mask = std::make_shared<TextMask>();
	mask->width = surface->w;
	mask->height = surface->h;
	mask->coverage.resize(size_t(surface->w) * size_t(surface->h));
	SDL_LockSurface(surface);
	for (int y = 0; y < surface->h; y++) {
		// Rows lie pitch bytes apart, which may be more than width * 4, while the mask is packed
		// without gaps.
		const uint32* row = reinterpret_cast<const uint32*>(
			static_cast<const uint8*>(surface->pixels) + size_t(y) * size_t(surface->pitch));
		for (int x = 0; x < surface->w; x++)
			mask->coverage[size_t(y) * size_t(surface->w) + size_t(x)] = uint8(row[x] >> 24);
	}
	SDL_UnlockSurface(surface);
	SDL_FreeSurface(surface);
	// Labels are few; a runaway caller drawing ever new strings must not grow this forever.
	if (impl.cache.size() > 4096)
		impl.cache.clear();
	impl.cache[key] = mask;
	// The caller shares ownership, so a later clearing of the cache leaves this mask alive.
	return mask;
}

}  // namespace bekit

#include "SdlHost.h"

#include "PlatformTrace.h"

#include <algorithm>
#include <cstring>

namespace bekit {

bool SdlHost::TakeFrame(const Canvas& canvas, const PixelRect& damage)
{
	int32 w = canvas.Width(), h = canvas.Height();
	PixelRect area = damage.Intersect(PixelRect{0, 0, w - 1, h - 1});
	if (frameWidth != w || frameHeight != h) {
		frame.assign(size_t(w) * size_t(h), 0xffd8d8d8u);
		frameWidth = w;
		frameHeight = h;
		area = PixelRect{0, 0, w - 1, h - 1};
	}
	if (area.IsEmpty())
		return false;
	const uint32* src = canvas.Pixels();
	for (int32 y = area.top; y <= area.bottom; y++) {
		std::memcpy(frame.data() + size_t(y) * size_t(w) + size_t(area.left),
			src + size_t(y) * size_t(w) + size_t(area.left),
			size_t(area.right - area.left + 1) * 4);
	}
	dirty = dirty.Union(area);
	return true;
}

void SdlHost::Blit(const PixelRect& area)
{
	if (window == nullptr || dead || frame.empty())
		return;
	SDL_Surface* surface = SDL_GetWindowSurface(window);
	if (surface == nullptr)
		return;
	PixelRect r = area.Intersect(PixelRect{0, 0, std::min(frameWidth, surface->w) - 1,
		std::min(frameHeight, surface->h) - 1});
	if (r.IsEmpty())
		return;
	int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
	const uint32* src = frame.data() + size_t(r.top) * size_t(frameWidth) + size_t(r.left);
	uint8* dst = static_cast<uint8*>(surface->pixels) + size_t(r.top) * size_t(surface->pitch)
		+ size_t(r.left) * surface->format->BytesPerPixel;
	if (SDL_MUSTLOCK(surface))
		SDL_LockSurface(surface);
	SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, src, frameWidth * 4,
		surface->format->format, dst, surface->pitch);
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);
	SDL_Rect rect{r.left, r.top, w, h};
	SDL_UpdateWindowSurfaceRects(window, &rect, 1);
	// The first time the whole frame reaches a shown window is what a person sees as the
	// window appearing; on X11 the update above has been synced with the server.
	if (!drawn && shown && r.left == 0 && r.top == 0 && w == frameWidth && h == frameHeight) {
		drawn = true;
		if (traced && TraceEnabled())
			TraceEvent("{\"event\":\"window\",\"title\":" + JsonString(title) + ",\"state\":\"drawn\"}");
	}
}

}  // namespace bekit

#include "SdlHost.h"

#include "PlatformTrace.h"

#include <algorithm>

namespace bekit {

void SdlHost::Blit(const PixelRect& area)
{
	if (window == nullptr || dead || frame.Empty())
		return;
	SDL_Surface* surface = SDL_GetWindowSurface(window);
	if (surface == nullptr)
		return;
	PixelRect r = area.Intersect(PixelRect{0, 0, std::min(frame.width, surface->w) - 1,
		std::min(frame.height, surface->h) - 1});
	if (r.IsEmpty())
		return;
	int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
	const uint32* src = frame.pixels.data() + size_t(r.top) * size_t(frame.width) + size_t(r.left);
	uint8* dst = static_cast<uint8*>(surface->pixels) + size_t(r.top) * size_t(surface->pitch)
		+ size_t(r.left) * surface->format->BytesPerPixel;
	if (SDL_MUSTLOCK(surface))
		SDL_LockSurface(surface);
	SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, src, frame.width * 4, surface->format->format,
		dst, surface->pitch);
	if (SDL_MUSTLOCK(surface))
		SDL_UnlockSurface(surface);
	SDL_Rect rect{r.left, r.top, w, h};
	SDL_UpdateWindowSurfaceRects(window, &rect, 1);
	// The first time the whole frame reaches a shown window is what a person sees as the
	// window appearing; on X11 the update above has been synced with the server.
	if (!drawn && shown && r.left == 0 && r.top == 0 && w == frame.width && h == frame.height) {
		drawn = true;
		if (traced && TraceEnabled())
			TraceEvent(
				"{\"event\":\"window\",\"title\":" + JsonString(title) + ",\"state\":\"drawn\"}");
	}
}

}  // namespace bekit

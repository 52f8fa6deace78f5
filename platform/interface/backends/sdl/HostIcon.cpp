/*
 * Reads the running program's own 32 by 32 icon once and sets it on each window passed in; without
 * one the window is left as it was.
 */
#include "HostIcon.h"

#include <AppFileInfo.h>

#include <array>
#include <optional>

namespace bekit {

namespace {

using Icon = std::array<uint8, 32 * 32 * 4>;

// Read once: every window of the process shows the same icon.
const std::optional<Icon>& OwnIcon()
{
	// A failed read is kept too, so later windows don't retry.
	static const std::optional<Icon> sIcon = []() -> std::optional<Icon> {
		BAppFileInfo info("/proc/self/exe");
		Icon rgba;
		if (info.bekit_GetIconRGBA(rgba.data(), B_LARGE_ICON) != B_OK)
			return std::nullopt;
		return rgba;
	}();
	return sIcon;
}

}  // namespace

void SetHostIcon(SDL_Window* window)
{
	const std::optional<Icon>& icon = OwnIcon();
	if (!icon)
		return;
	// The surface borrows the cached pixels, 128 bytes a row, so freeing it leaves them intact.
	SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8*>(icon->data()), 32,
		32, 32, 32 * 4, SDL_PIXELFORMAT_RGBA32);
	if (surface == nullptr)
		return;
	SDL_SetWindowIcon(window, surface);
	SDL_FreeSurface(surface);
}

}  // namespace bekit

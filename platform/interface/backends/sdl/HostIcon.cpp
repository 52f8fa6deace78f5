/*
 * Converts the application's large icon from its colour-map bytes to RGBA and gives it to the
 * window; without one the window is left untouched.
 */
#include "HostIcon.h"

#include "IconColorMap.h"
#include "registry/AppIdentity.h"

namespace bekit {

void SetHostIcon(SDL_Window* window)
{
	const AppIdentity& identity = ReadOwnResources();
	if (!identity.hasLargeIcon)
		return;
	uint8 rgba[32 * 32 * 4];
	IconColorMap::ToRGBA(identity.largeIcon, 32 * 32, rgba);
	// The surface borrows `rgba` rather than copying it, so it is freed before the array goes.
	SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba, 32, 32, 32, 32 * 4,
		SDL_PIXELFORMAT_RGBA32);
	if (icon == nullptr)
		return;
	SDL_SetWindowIcon(window, icon);
	SDL_FreeSurface(icon);
}

}  // namespace bekit

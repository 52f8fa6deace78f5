// A host window shows the application's own icon, from its resources.
#pragma once

#include <SDL.h>

namespace bekit {

void SetHostIcon(SDL_Window* window);

}  // namespace bekit

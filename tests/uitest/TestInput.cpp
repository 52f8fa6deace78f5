/*
 * Builds SDL events by hand and pushes them into the SDL backend. Each injecting function starts
 * from a zeroed event, has the host translated to its SDL window id, fills in the fields of its
 * event type and pushes it. Keys are first mapped from kit codes and modifier bits to SDL's.
 */
#include "TestInput.h"

#include <InterfaceDefs.h>

#include "DisplayServer.h"
#include "backends/sdl/SdlDisplay.h"

#include <cstring>

namespace bekit::uitest {

namespace {

SdlDisplay* Display()
{
	// Null when the backend is of another kind; EventFor and Push both test for it and then do
	// nothing.
	return dynamic_cast<SdlDisplay*>(DisplayServer::Get().Backend());
}

// A zeroed event for `host`'s SDL window; false when there is none.
bool EventFor(int32 host, SDL_Event* e, uint32* sdlId)
{
	// Callers set only the fields they need; the rest must not hold stack garbage.
	std::memset(e, 0, sizeof(*e));
	SdlDisplay* display = Display();
	*sdlId = display != nullptr ? display->SdlIdOf(host) : 0;
	// SDL never gives a window the id 0, so 0 can stand for "no such window".
	return *sdlId != 0;
}

void Push(SDL_Event* e)
{
	if (SdlDisplay* display = Display())
		display->Push(e);
}

uint16 SdlModifiers(uint32 m)
{
	uint16 mod = 0;
	if (m & B_SHIFT_KEY)
		mod |= KMOD_LSHIFT;
	if (m & B_COMMAND_KEY)
		mod |= KMOD_LALT;
	if (m & B_CONTROL_KEY)
		mod |= KMOD_LCTRL;
	if (m & B_OPTION_KEY)
		mod |= KMOD_LGUI;
	return mod;
}

SDL_Keycode SdlKey(int32 key)
{
	switch (key) {
		case B_ENTER: return SDLK_RETURN;
		case B_ESCAPE: return SDLK_ESCAPE;
		case B_TAB: return SDLK_TAB;
		case B_BACKSPACE: return SDLK_BACKSPACE;
		case B_DELETE: return SDLK_DELETE;
		case B_UP_ARROW: return SDLK_UP;
		case B_DOWN_ARROW: return SDLK_DOWN;
		case B_LEFT_ARROW: return SDLK_LEFT;
		case B_RIGHT_ARROW: return SDLK_RIGHT;
		case B_HOME: return SDLK_HOME;
		case B_END: return SDLK_END;
		case B_PAGE_UP: return SDLK_PAGEUP;
		case B_PAGE_DOWN: return SDLK_PAGEDOWN;
		default: break;
	}
	// SDL names letter keys by their lower case: 'A' (65) becomes 'a' (97). InjectKey adds the
	// shift that makes it a capital again.
	if (key >= 'A' && key <= 'Z')
		return SDL_Keycode(key - 'A' + 'a');
	return SDL_Keycode(key);
}

void PushKey(int32 host, SDL_Keycode sym, uint16 mod)
{
	// The window is looked up anew for the release, which is dropped if the window went away after
	// the press.
	for (bool down : {true, false}) {
		SDL_Event e;
		uint32 sdlId = 0;
		if (!EventFor(host, &e, &sdlId))
			return;
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.windowID = sdlId;
		e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.sym = sym;
		e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
		e.key.keysym.mod = mod;
		Push(&e);
	}
}

}  // namespace

void InjectMouseButton(int32 host, int32 x, int32 y, bool down)
{
	SDL_Event e;
	uint32 sdlId = 0;
	if (!EventFor(host, &e, &sdlId))
		return;
	e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
	e.button.windowID = sdlId;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
	e.button.clicks = 1;
	e.button.x = x;
	e.button.y = y;
	Push(&e);
}

void InjectMouseMove(int32 host, int32 x, int32 y)
{
	SDL_Event e;
	uint32 sdlId = 0;
	if (!EventFor(host, &e, &sdlId))
		return;
	e.type = SDL_MOUSEMOTION;
	e.motion.windowID = sdlId;
	e.motion.x = x;
	e.motion.y = y;
	Push(&e);
}

void InjectWheel(int32 host, int32 notchesDown)
{
	SDL_Event e;
	uint32 sdlId = 0;
	if (!EventFor(host, &e, &sdlId))
		return;
	e.type = SDL_MOUSEWHEEL;
	e.wheel.windowID = sdlId;
	// SDL counts away from the user as positive, so 2 notches down are sent as -2.
	e.wheel.y = -notchesDown;
	Push(&e);
}

void InjectKey(int32 host, int32 key, uint32 modifiers)
{
	PushKey(host, SdlKey(key), SdlModifiers(modifiers) | ((key >= 'A' && key <= 'Z') ? KMOD_LSHIFT : 0));
}

void InjectFunctionKey(int32 host, int32 rawKey, uint32 modifiers)
{
	if (rawKey < B_F1_KEY || rawKey > B_F12_KEY)
		return;
	// SDL's F1 to F12 codes are consecutive: B_F1_KEY + 2 gives SDLK_F1 + 2, which is F3. The
	// range check above keeps other keys out of this sum.
	PushKey(host, SDL_Keycode(SDLK_F1 + rawKey - B_F1_KEY), SdlModifiers(modifiers));
}

void InjectResize(int32 host, int32 width, int32 height)
{
	SDL_Event e;
	uint32 sdlId = 0;
	if (!EventFor(host, &e, &sdlId))
		return;
	e.type = SDL_WINDOWEVENT;
	e.window.windowID = sdlId;
	e.window.event = SDL_WINDOWEVENT_RESIZED;
	e.window.data1 = width;
	e.window.data2 = height;
	Push(&e);
}

}  // namespace bekit::uitest

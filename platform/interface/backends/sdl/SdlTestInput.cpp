// Test input on the SDL backend: the events the desktop would send, pushed into SDL's queue
// and translated on the display thread like any real one.
#include "SdlDisplay.h"

#ifdef BEKIT_TEST_HOOKS

#include <InterfaceDefs.h>

#include <cstring>

namespace bekit {

namespace {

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
	// SDL names letter keys by their lower-case character, so 'Q' (81) becomes 'q' (113); Inject()
	// adds the shift that tells them apart.
	if (key >= 'A' && key <= 'Z')
		return SDL_Keycode(key - 'A' + 'a');
	return SDL_Keycode(key);
}

}  // namespace

void SdlDisplay::Inject(int32 host, const testhook::Input& input)
{
	// A host that is already gone has no SDL window to address, so its input is dropped.
	uint32 sdlId = SdlIdOf(host);
	if (sdlId == 0)
		return;
	SDL_Event e;
	std::memset(&e, 0, sizeof(e));
	switch (input.kind) {
		case testhook::Input::kMouseDown:
		case testhook::Input::kMouseUp: {
			bool down = input.kind == testhook::Input::kMouseDown;
			e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
			e.button.windowID = sdlId;
			e.button.button = SDL_BUTTON_LEFT;
			e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
			// HandleMouseButton() ignores this count and keeps its own from the presses, so a
			// double click is injected as two presses.
			e.button.clicks = 1;
			e.button.x = input.x;
			e.button.y = input.y;
			Push(&e);
			break;
		}
		case testhook::Input::kMouseMove:
			e.type = SDL_MOUSEMOTION;
			e.motion.windowID = sdlId;
			e.motion.x = input.x;
			e.motion.y = input.y;
			Push(&e);
			break;
		case testhook::Input::kWheel:
			e.type = SDL_MOUSEWHEEL;
			e.wheel.windowID = sdlId;
			// HandleWheel() negates y again: an input of 3 goes out as -3 and reaches the target
			// as a delta of 3.
			e.wheel.y = -input.y;
			Push(&e);
			break;
		case testhook::Input::kResize:
			e.type = SDL_WINDOWEVENT;
			e.window.windowID = sdlId;
			// Only the report is pushed; the SDL window keeps its size. HandleWindowEvent() drops
			// a size it already knows or expects, and sends 300 by 200 on as width 299, height
			// 199.
			e.window.event = SDL_WINDOWEVENT_RESIZED;
			e.window.data1 = input.x;
			e.window.data2 = input.y;
			Push(&e);
			break;
		case testhook::Input::kKey: {
			SDL_Keycode sym;
			uint16 mod = SdlModifiers(input.modifiers);
			if (input.key == B_FUNCTION_KEY) {
				if (input.rawKey < B_F1_KEY || input.rawKey > B_F12_KEY)
					return;
				// The range check above keeps this within SDL's consecutive codes: B_F1_KEY + 4
				// gives SDLK_F5.
				sym = SDL_Keycode(SDLK_F1 + input.rawKey - B_F1_KEY);
			} else {
				sym = SdlKey(input.key);
				if (input.key >= 'A' && input.key <= 'Z')
					mod |= KMOD_LSHIFT;
			}
			// One input makes a whole keystroke. The modifiers travel only in each event's `mod`;
			// with no modifier key event pushed, ModifierState stays as it was.
			for (bool down : {true, false}) {
				std::memset(&e, 0, sizeof(e));
				e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
				e.key.windowID = sdlId;
				e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
				e.key.keysym.sym = sym;
				e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
				e.key.keysym.mod = mod;
				Push(&e);
			}
			break;
		}
	}
}

}  // namespace bekit

#endif  // BEKIT_TEST_HOOKS

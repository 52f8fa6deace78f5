/*
 * Translates SDL key symbols and modifier masks into the kit's values by plain comparison, keeping
 * no state. A modifier key has its bit from ModifierKeyBit() and gets 0 from KeyByte(), so a
 * caller asks for the bit first.
 */
#include "KeyTable.h"

#include <InterfaceDefs.h>

namespace bekit {

uint32 KitModifiers(uint16 mod)
{
	uint32 m = 0;
	if (mod & KMOD_SHIFT)
		m |= B_SHIFT_KEY;
	// Alt acts as the kit's command key, and the GUI key below as its option key; ModifierKeyBit()
	// has to keep the same pairing.
	if (mod & KMOD_ALT)
		m |= B_COMMAND_KEY;
	if (mod & KMOD_CTRL)
		m |= B_CONTROL_KEY;
	if (mod & KMOD_GUI)
		m |= B_OPTION_KEY;
	if (mod & KMOD_CAPS)
		m |= B_CAPS_LOCK;
	return m;
}

uint32 ModifierKeyBit(SDL_Keycode sym)
{
	if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT)
		return B_SHIFT_KEY;
	if (sym == SDLK_LCTRL || sym == SDLK_RCTRL)
		return B_CONTROL_KEY;
	if (sym == SDLK_LALT || sym == SDLK_RALT)
		return B_COMMAND_KEY;
	if (sym == SDLK_LGUI || sym == SDLK_RGUI)
		return B_OPTION_KEY;
	return 0;
}

int32 KeyByte(SDL_Keycode sym, uint16 mod, int32* rawKey)
{
	*rawKey = 0;
	switch (sym) {
		case SDLK_RETURN:
		case SDLK_KP_ENTER: return B_ENTER;
		case SDLK_ESCAPE: return B_ESCAPE;
		case SDLK_TAB: return B_TAB;
		case SDLK_BACKSPACE: return B_BACKSPACE;
		case SDLK_DELETE: return B_DELETE;
		case SDLK_UP: return B_UP_ARROW;
		case SDLK_DOWN: return B_DOWN_ARROW;
		case SDLK_LEFT: return B_LEFT_ARROW;
		case SDLK_RIGHT: return B_RIGHT_ARROW;
		case SDLK_HOME: return B_HOME;
		case SDLK_END: return B_END;
		case SDLK_PAGEUP: return B_PAGE_UP;
		case SDLK_PAGEDOWN: return B_PAGE_DOWN;
		case SDLK_INSERT: return B_INSERT;
		default: break;
	}
	// SDL numbers F1 to F12 consecutively, so F5 gives B_F1_KEY + 4.
	if (sym >= SDLK_F1 && sym <= SDLK_F12) {
		*rawKey = B_F1_KEY + int32(sym - SDLK_F1);
		return B_FUNCTION_KEY;
	}
	if (sym >= 32 && sym < 127) {
		int32 c = int32(sym);
		// SDL reports a letter key as lower case: with shift, 'a' (97) less 32 becomes 'A' (65).
		if ((mod & KMOD_SHIFT) && c >= 'a' && c <= 'z')
			c -= 'a' - 'A';
		return c;
	}
	return 0;
}

}  // namespace bekit

// SDL's keys and modifiers in the kit's terms.
#pragma once

#include <SupportDefs.h>

#include <SDL.h>

namespace bekit {

// Kit modifier bits (B_SHIFT_KEY...) for SDL's modifier state.
uint32 KitModifiers(uint16 mod);

// The kit bit of a modifier key itself (left or right shift, control, alt, GUI), else 0.
uint32 ModifierKeyBit(SDL_Keycode sym);

// The kit's key byte for an SDL key, 0 for keys that produce none. Function keys answer
// B_FUNCTION_KEY with their raw code (B_F1_KEY...) in `rawKey`, which is 0 otherwise.
int32 KeyByte(SDL_Keycode sym, uint16 mod, int32* rawKey);

}  // namespace bekit

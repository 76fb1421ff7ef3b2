// KiveKeyMap: SDL key codes to the Windows virtual-key values the engine's
// key events carry, and the control characters a key press types.
#pragma once

#include <SDL_keycode.h>

namespace kive_utility {

// 0 for keys without a virtual-key value.
int virtual_key_from_sdl(SDL_Keycode key);

// The character a key press types that SDL's text input does not report
// (Backspace 8, Tab 9, Enter 13, Escape 27, Ctrl+letter 1..26), or 0.
int control_character(SDL_Keycode key, Uint16 modifiers);

} // namespace kive_utility

// KiveKeyMap: SDL key codes to the Windows virtual-key values the engine's key
// events carry, and the control characters a key press types.
#include "RenderModules/KiveKeyMap.h"

#include "KiveInput.h"

namespace kive_utility {

// Translates SDL key presses for the engine in two independent, stateless lookups.
// virtual_key_from_sdl first handles runs of consecutive key codes by offset arithmetic, then the
// remaining keys one by one in a switch; control_character yields the typed code of keys that
// produce no text input. Both return 0 when they have no answer, so a caller has to treat 0 as
// "nothing" and not as a key or character.
int virtual_key_from_sdl(SDL_Keycode key)
{
    // SDL letter codes are the lower-case ASCII values, so the distance from SDLK_a carries over:
    // SDLK_c gives KEY_A + 2.
    if (key >= SDLK_a && key <= SDLK_z)
        return kive::KEY_A + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return kive::KEY_0 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return kive::KEY_F1 + (key - SDLK_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, hence a second range; SDLK_F13 gives KEY_F1 +
    // 12 and SDLK_F24 gives KEY_F1 + 23.
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return kive::KEY_F1 + 12 + (key - SDLK_F13);
    // SDL places keypad 0 after keypad 9, so this run starts at 1 and the switch below handles the
    // 0. Keypad 7 gives KEY_NUMPAD0 + 1 + 6.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return kive::KEY_NUMPAD0 + 1 + (key - SDLK_KP_1);
    // Left and right Shift, Ctrl and Alt collapse to one value here, and so do the Enter keys, so
    // the side cannot be recovered from the result.
    switch (key) {
    case SDLK_BACKSPACE: return kive::KEY_BACK;
    case SDLK_TAB: return kive::KEY_TAB;
    case SDLK_CLEAR: return kive::KEY_CLEAR;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return kive::KEY_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kive::KEY_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kive::KEY_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return kive::KEY_MENU;
    case SDLK_PAUSE: return kive::KEY_PAUSE;
    case SDLK_CAPSLOCK: return kive::KEY_CAPITAL;
    case SDLK_ESCAPE: return kive::KEY_ESCAPE;
    case SDLK_SPACE: return kive::KEY_SPACE;
    case SDLK_PAGEUP: return kive::KEY_PRIOR;
    case SDLK_PAGEDOWN: return kive::KEY_NEXT;
    case SDLK_END: return kive::KEY_END;
    case SDLK_HOME: return kive::KEY_HOME;
    case SDLK_LEFT: return kive::KEY_LEFT;
    case SDLK_UP: return kive::KEY_UP;
    case SDLK_RIGHT: return kive::KEY_RIGHT;
    case SDLK_DOWN: return kive::KEY_DOWN;
    case SDLK_PRINTSCREEN: return kive::KEY_SNAPSHOT;
    case SDLK_INSERT: return kive::KEY_INSERT;
    case SDLK_DELETE: return kive::KEY_DELETE;
    case SDLK_LGUI: return kive::KEY_LWIN;
    case SDLK_RGUI: return kive::KEY_RWIN;
    case SDLK_APPLICATION: return kive::KEY_APPS;
    case SDLK_KP_0: return kive::KEY_NUMPAD0;
    case SDLK_KP_MULTIPLY: return kive::KEY_MULTIPLY;
    case SDLK_KP_PLUS: return kive::KEY_ADD;
    case SDLK_KP_MINUS: return kive::KEY_SUBTRACT;
    case SDLK_KP_PERIOD: return kive::KEY_DECIMAL;
    case SDLK_KP_DIVIDE: return kive::KEY_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return kive::KEY_NUMLOCK;
    case SDLK_SCROLLLOCK: return kive::KEY_SCROLL;
    case SDLK_SEMICOLON: return kive::KEY_OEM_1;
    case SDLK_EQUALS: return kive::KEY_OEM_PLUS;
    case SDLK_COMMA: return kive::KEY_OEM_COMMA;
    case SDLK_MINUS: return kive::KEY_OEM_MINUS;
    case SDLK_PERIOD: return kive::KEY_OEM_PERIOD;
    case SDLK_SLASH: return kive::KEY_OEM_2;
    case SDLK_BACKQUOTE: return kive::KEY_OEM_3;
    case SDLK_LEFTBRACKET: return kive::KEY_OEM_4;
    case SDLK_BACKSLASH: return kive::KEY_OEM_5;
    case SDLK_RIGHTBRACKET: return kive::KEY_OEM_6;
    case SDLK_QUOTE: return kive::KEY_OEM_7;
    default: return 0;
    }
}

// The fixed keys are matched first and ignore the modifiers, so Ctrl+Backspace still gives 8.
int control_character(SDL_Keycode key, Uint16 modifiers)
{
    switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: break;
    }
    // KMOD_CTRL covers both Ctrl keys, so either one is enough, even with other modifiers held.
    // Ctrl+C gives 1 + 2 = 3.
    if ((modifiers & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z)
        return 1 + (key - SDLK_a);
    return 0;
}

} // namespace kive_utility

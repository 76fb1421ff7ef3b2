// SDL keys to virtual-key codes and the control characters of key presses.
#include <gtest/gtest.h>

#include <SDL.h>

#include "KiveInput.h"
#include "RenderModules/KiveKeyMap.h"

namespace {

// Checks two lookups on SDL key codes: virtual_key_from_sdl gives a virtual-key code, and
// control_character gives the control character that a key press stands for under the given
// modifiers. Both give 0 for a key they have no answer for.
TEST(Key_Map, SdlKeysBecomeVirtualKeys)
{
    struct Case {
        SDL_Keycode sdl;
        int vk;
    };
    // Letters take their upper-case code, so SDLK_a, which is 0x61, becomes 0x41. Keys that SDL
    // tells apart can share a code: both Enter keys give 0x0D.
    const Case cases[] = {
        {SDLK_a, 0x41},        {SDLK_z, 0x5A},      {SDLK_0, 0x30},     {SDLK_9, 0x39},
        {SDLK_ESCAPE, 0x1B},   {SDLK_SPACE, 0x20},  {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D},
        {SDLK_LEFT, 37},       {SDLK_UP, 38},       {SDLK_RIGHT, 39},   {SDLK_DOWN, 40},
        {SDLK_F1, 0x70},       {SDLK_F12, 0x7B},    {SDLK_LSHIFT, 0x10}, {SDLK_RCTRL, 0x11},
        {SDLK_LALT, 0x12},     {SDLK_KP_0, 0x60},   {SDLK_KP_9, 0x69},  {SDLK_BACKSPACE, 0x08},
        {SDLK_TAB, 0x09},      {SDLK_DELETE, 0x2E}, {SDLK_MINUS, 0xBD}, {SDLK_QUOTE, 0xDE},
        {SDLK_PAGEUP, 0x21},   {SDLK_PAGEDOWN, 0x22}, {SDLK_HOME, 0x24}, {SDLK_END, 0x23},
        {SDLK_UNKNOWN, 0},     {SDLK_AUDIOPLAY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kive_utility::virtual_key_from_sdl(c.sdl), c.vk) << SDL_GetKeyName(c.sdl);
}

TEST(Key_Map, ControlCharacters)
{
    EXPECT_EQ(kive_utility::control_character(SDLK_BACKSPACE, 0), 8);
    EXPECT_EQ(kive_utility::control_character(SDLK_TAB, 0), 9);
    EXPECT_EQ(kive_utility::control_character(SDLK_RETURN, 0), 13);
    EXPECT_EQ(kive_utility::control_character(SDLK_ESCAPE, 0), 27);
    // Ctrl with a letter gives the letter's place in the alphabet, so c gives 3.
    EXPECT_EQ(kive_utility::control_character(SDLK_c, KMOD_LCTRL), 3);
    EXPECT_EQ(kive_utility::control_character(SDLK_c, 0), 0); // text input types it
    EXPECT_EQ(kive_utility::control_character(SDLK_LEFT, 0), 0);
}

} // namespace

// MessageBoxNative on Linux: SDL's simple message box, on an X11 or Wayland
// display.
#include "Platform/MessageBoxNative.h"

#include <cstdlib>

#include <SDL.h>

namespace kive {
namespace platform {
namespace native {

namespace {

bool env_set(const char* name)
{
    const char* set = std::getenv(name);
    return set && *set;
}

} // namespace

bool display_present() { return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"); }

bool show_box(const char* text, const char* caption)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0;
}

} // namespace native
} // namespace platform
} // namespace kive

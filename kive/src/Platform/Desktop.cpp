// The desktop's work area and minimising, through SDL's display and window
// calls (the same on every system SDL runs on).
#include "Platform/KiveDesktop.h"

#include <SDL.h>

#include "KiveRenderWindow.h"

namespace kive {
namespace platform {

namespace {

SDL_Window* sdl_window_of(const Render_Window* window)
{
    if (!window || window->window_handle() == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return SDL_GetWindowFromID(window->window_handle());
}

} // namespace

Rect desktop_work_area(const Render_Window* window)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return Rect();
    int display = 0;
    if (SDL_Window* w = sdl_window_of(window)) {
        display = SDL_GetWindowDisplayIndex(w);
        if (display < 0)
            display = 0;
    }
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0)
        return Rect();
    return Rect(static_cast<float>(area.x), static_cast<float>(area.y),
                      static_cast<float>(area.x + area.w), static_cast<float>(area.y + area.h));
}

bool minimise_window(const Render_Window* window)
{
    SDL_Window* w = sdl_window_of(window);
    if (!w)
        return false;
    SDL_MinimizeWindow(w);
    return true;
}

} // namespace platform
} // namespace kive

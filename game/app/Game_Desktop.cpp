/*
 * Finds the SDL window behind an engine window by its numeric id, to measure its display or
 * minimise it; without SDL's video subsystem the answers are an empty rectangle and false.
 */
#include "app/Game_Desktop.h"

#include "KiveRenderWindow.h"

#include <SDL.h>

namespace {

SDL_Window* sdl_window_of(const kive::Render_Window* window)
{
    if (!window || window->window_handle() == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return SDL_GetWindowFromID(window->window_handle());
}

} // namespace

kive::Rect desktop_work_area(const kive::Render_Window* window)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return kive::Rect();
    int display = 0;
    if (SDL_Window* w = sdl_window_of(window)) {
        display = SDL_GetWindowDisplayIndex(w);
        // SDL reports an unknown display as a negative index; the first display stands in.
        if (display < 0)
            display = 0;
    }
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0)
        return kive::Rect();
    // The rectangle takes edges, not a size: x 100 with width 800 gives a right edge of 900.
    return kive::Rect(static_cast<float>(area.x), static_cast<float>(area.y),
                      static_cast<float>(area.x + area.w), static_cast<float>(area.y + area.h));
}

bool minimise_window(const kive::Render_Window* window)
{
    SDL_Window* w = sdl_window_of(window);
    if (!w)
        return false;
    SDL_MinimizeWindow(w);
    return true;
}

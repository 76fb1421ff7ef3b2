/*
 * Sets the caption of the SDL window with the given id, answering false when video is down or no
 * window matches.
 */
#include "Platform/KiveWindowText.h"

#include <SDL.h>

namespace kive {
namespace platform {

bool set_window_text(unsigned window_id, const char* text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    if (!window)
        return false;
    // A null text gives an empty caption.
    SDL_SetWindowTitle(window, text ? text : "");
    return true;
}

} // namespace platform
} // namespace kive

// Setting the engine window's caption: SDL's title call, and on Windows
// SetWindowTextA (or the wide call for a text the system code page cannot
// carry, see Win32Text.h), as the system's own caption call.
#include "Platform/KiveWindowText.h"

#include <SDL.h>

#ifdef _WIN32
#include <string>

#include <SDL_syswm.h>
#include <windows.h>

#include "Win32Text.h"
#endif

namespace kive {
namespace platform {

bool set_window_text(unsigned window_id, const char* text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    if (!window)
        return false;
#ifdef _WIN32
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS) {
        std::string ansi;
        if (win32::utf8_to_ansi(text, ansi))
            return SetWindowTextA(info.info.win.window, ansi.c_str()) != 0;
        return SetWindowTextW(info.info.win.window, win32::utf8_to_wide(text).c_str()) != 0;
    }
#endif
    SDL_SetWindowTitle(window, text ? text : "");
    return true;
}

} // namespace platform
} // namespace kive

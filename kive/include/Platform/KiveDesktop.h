// KiveDesktop: the desktop services a program asks for beyond the engine's
// window: the usable work area of the display the window is on (for
// maximising over everything but the panels) and minimising the window.
#pragma once

#include "KiveTypes.h"

namespace kive {

class Render_Window;

namespace platform {

// The usable area (screen pixels) of the window's display; the whole first
// display's usable area when the window is not known; an empty rectangle when
// there is no display.
Rect desktop_work_area(const Render_Window* window);

// Minimises the window; false when it cannot be found.
bool minimise_window(const Render_Window* window);

} // namespace platform
} // namespace kive

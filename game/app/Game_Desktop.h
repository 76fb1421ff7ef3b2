// Game_Desktop: the two desktop services the game asks for beyond the
// engine's window: the usable work area of the display the window is on (for
// maximising over everything but the panels) and minimising the window.
#pragma once

#include "KiveTypes.h"

namespace kive {
class Render_Window;
}

// The usable area (screen pixels) of the window's display; the whole first
// display's usable area when the window is not known; an empty rectangle when
// there is no display.
kive::Rect desktop_work_area(const kive::Render_Window* window);

// Minimises the window; false when it cannot be found.
bool minimise_window(const kive::Render_Window* window);

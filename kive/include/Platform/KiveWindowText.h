// KiveWindowText: setting a top-level window's title.
#pragma once

namespace kive {
namespace platform {

// Sets the title (UTF-8) of the SDL window with this id. False when there is
// no such window.
bool set_window_text(unsigned window_id, const char* text);

} // namespace platform
} // namespace kive

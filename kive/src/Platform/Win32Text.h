// Text for the ANSI ("A") Win32 calls. The engine's texts are UTF-8; the A
// calls read the system code page. A text that the code page can carry is
// converted and goes through the A call; one it cannot (Chinese on a Western
// system) goes through the wide call instead, so it is never shown as '?'.
#pragma once

#include <string>

namespace kive {
namespace platform {
namespace win32 {

// The UTF-8 text as UTF-16; invalid sequences become U+FFFD.
std::wstring utf8_to_wide(const char* text);

// The UTF-8 text in the system code page; false when some character has no
// exact form there.
bool utf8_to_ansi(const char* text, std::string& ansi);

} // namespace win32
} // namespace platform
} // namespace kive

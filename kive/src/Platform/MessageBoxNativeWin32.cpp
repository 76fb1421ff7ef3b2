// MessageBoxNative on Windows: MessageBoxA, or the wide call for a text the
// system code page cannot carry; the desktop is always there.
#include "Platform/MessageBoxNative.h"

#include <string>

#include <windows.h>

#include "Win32Text.h"

namespace kive {
namespace platform {
namespace native {

bool display_present() { return true; }

bool show_box(const char* text, const char* caption)
{
    std::string ansi_text, ansi_caption;
    int answer = 0;
    if (win32::utf8_to_ansi(text, ansi_text) && win32::utf8_to_ansi(caption, ansi_caption))
        answer = MessageBoxA(nullptr, ansi_text.c_str(), ansi_caption.c_str(), MB_OK | MB_ICONINFORMATION);
    else
        answer = MessageBoxW(nullptr, win32::utf8_to_wide(text).c_str(), win32::utf8_to_wide(caption).c_str(),
                             MB_OK | MB_ICONINFORMATION);
    return answer != 0;
}

} // namespace native
} // namespace platform
} // namespace kive

// UTF-8 to UTF-16 and to the system code page for the Win32 A calls.
#include "Win32Text.h"

#include <cstring>

#include <windows.h>

namespace kive {
namespace platform {
namespace win32 {

std::wstring utf8_to_wide(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    const int length = static_cast<int>(std::strlen(text));
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    if (wide <= 0)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, &out[0], wide);
    return out;
}

bool utf8_to_ansi(const char* text, std::string& ansi)
{
    ansi.clear();
    const std::wstring wide = utf8_to_wide(text);
    if (wide.empty())
        return true;
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return false;
    ansi.assign(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &ansi[0],
                        size, nullptr, &lossy);
    return !lossy;
}

} // namespace win32
} // namespace platform
} // namespace kive

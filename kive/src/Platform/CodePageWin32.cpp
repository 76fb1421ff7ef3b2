// The Windows side of the code pages: UTF-8 to UTF-16 and to the system code
// page for the Win32 A calls, and GBK's one-character mappings through the
// system's own Chinese code page 936.
#include "Win32Text.h"

#include <windows.h>

#include "KiveText.h"
#include "Platform/CodePageNative.h"

namespace kive {
namespace platform {
namespace win32 {

std::wstring utf8_to_wide(const char* text)
{
    if (!text)
        return std::wstring();
    const std::u16string units = kive_utility::utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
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

bool gbk_pair_to_code_point(const char* pair, char32_t& code_point)
{
    wchar_t wide[2];
    const int count = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, pair, 2, wide, 2);
    // The system's own stand-ins ('?' or a private-use character) are not
    // characters of the text.
    if (count != 1 || wide[0] == L'?' || (wide[0] >= 0xE000 && wide[0] <= 0xF8FF))
        return false;
    code_point = static_cast<char32_t>(wide[0]);
    return true;
}

bool append_gbk(char32_t code_point, std::string& out)
{
    const std::u16string units = kive_utility::utf8_to_utf16(kive_utility::utf8_encode(static_cast<unsigned>(code_point)));
    if (units.empty())
        return false;
    const std::wstring wide(units.begin(), units.end());
    char bytes[8];
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes,
                                         sizeof bytes, nullptr, &lossy);
    if (size <= 0 || lossy)
        return false;
    out.append(bytes, static_cast<std::size_t>(size));
    return true;
}

} // namespace platform
} // namespace kive

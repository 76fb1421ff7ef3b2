// UTF-8 <-> GBK for the hall's records on Windows, through the system's own
// Chinese code page 936 (GBK). Characters GBK cannot hold become '?', invalid
// input becomes U+FFFD; conversion never fails.
#include "wire/Hall_Text.h"

#include <windows.h>

namespace hall {

namespace {

std::wstring to_wide(unsigned code_page, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string from_wide(unsigned code_page, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    // UTF-8 takes no default character; GBK replaces what it lacks by '?'.
    const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
    const int length = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           fallback, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), &out[0], length, fallback, nullptr);
    return out;
}

} // namespace

std::string utf8_to_gbk(const std::string& text) { return from_wide(936, to_wide(CP_UTF8, text)); }

std::string gbk_to_utf8(const std::string& text) { return from_wide(CP_UTF8, to_wide(936, text)); }

} // namespace hall

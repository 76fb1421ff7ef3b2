// GBK to UTF-8 on Windows, through the system's own Chinese code page 936
// (GBK): MultiByteToWideChar marks invalid or cut-off sequences with U+FFFD,
// so conversion never fails.
#include "channel/GbkText.h"

#include <windows.h>

std::string gbk_to_utf8(const char* text, std::size_t max_bytes)
{
    if (!text)
        return std::string();
    std::size_t length = 0;
    while (length < max_bytes && text[length] != '\0')
        ++length;
    if (length == 0)
        return std::string();
    const int in = static_cast<int>(length);
    const int wide_length = MultiByteToWideChar(936, 0, text, in, nullptr, 0);
    if (wide_length <= 0)
        return std::string();
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(936, 0, text, in, &wide[0], wide_length);
    const int out_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(out_length > 0 ? out_length : 0), '\0');
    if (out_length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &out[0], out_length, nullptr, nullptr);
    return out;
}

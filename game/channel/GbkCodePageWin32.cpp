// GBK to UTF-8 on Windows, through the system's own Chinese code page 936
// (GBK). The text is walked one character at a time: ASCII passes, a lead
// byte with its trail byte is converted as one pair, and anything else (an
// invalid byte, a pair the code page refuses, a pair cut off at the end) is
// marked with U+FFFD and skipped by one byte, as on Linux. The system's own
// replacement ('?' or a private-use character) is never let through.
#include "channel/GbkText.h"

#include <windows.h>

namespace {

const char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool is_lead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool is_trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Appends the UTF-8 of one GBK pair; false when the code page has none.
bool append_pair(const char* pair, std::string& out)
{
    wchar_t wide[2];
    const int count = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, pair, 2, wide, 2);
    if (count != 1 || wide[0] == L'?' || (wide[0] >= 0xE000 && wide[0] <= 0xF8FF))
        return false;
    char utf8[4];
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, sizeof utf8, nullptr, nullptr);
    if (size <= 0)
        return false;
    out.append(utf8, static_cast<std::size_t>(size));
    return true;
}

} // namespace

std::string gbk_to_utf8(const char* text, std::size_t max_bytes)
{
    if (!text)
        return std::string();
    std::size_t length = 0;
    while (length < max_bytes && text[length] != '\0')
        ++length;
    std::string out;
    for (std::size_t i = 0; i < length;) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (is_lead(byte) && i + 1 < length && is_trail(static_cast<unsigned char>(text[i + 1]))
                   && append_pair(text + i, out)) {
            i += 2;
        } else {
            out += Replacement;
            ++i;
        }
    }
    return out;
}

// GBK to and from UTF-8: the walks over the text, the same on every system;
// the system maps one character at a time (CodePagePosix.cpp,
// CodePageWin32.cpp).
#include "Platform/KiveCodePage.h"

#include "KiveText.h"
#include "Platform/CodePageNative.h"

namespace kive {
namespace platform {

namespace {

// Converts text from left to right, copying ASCII as it stands and passing other characters to the
// system's one-character mappings. What cannot be mapped does not stop the walk: it becomes
// Replacement_Character towards UTF-8 and '?' towards GBK.
bool is_lead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool is_trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

std::string gbk_bytes_to_utf8(const char* text, std::size_t length)
{
    std::string out;
    // A two-byte pair often becomes three bytes of UTF-8, hence the extra half.
    out.reserve(length + length / 2);
    for (std::size_t i = 0; i < length;) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (is_lead(byte) && i + 1 < length && is_trail(static_cast<unsigned char>(text[i + 1])) &&
                   gbk_pair_to_code_point(text + i, cp)) {
            out += kive_utility::utf8_encode(cp);
            i += 2;
        } else {
            out += kive_utility::utf8_encode(kive_utility::Replacement_Character);
            // Skips one byte only, so the byte after a bad lead is read afresh: in 0x81 0x20 the
            // space survives.
            ++i;
        }
    }
    return out;
}

} // namespace

std::string gbk_to_utf8(const char* text, std::size_t max_bytes)
{
    if (!text)
        return std::string();
    std::size_t length = 0;
    // The limit is tested before the byte is read, so a full buffer needs no terminator.
    while (length < max_bytes && text[length] != '\0')
        ++length;
    return gbk_bytes_to_utf8(text, length);
}

// Takes the length from the string, so zero bytes inside it are converted too, not taken as the
// end.
std::string gbk_to_utf8(const std::string& text) { return gbk_bytes_to_utf8(text.data(), text.size()); }

std::string utf8_to_gbk(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t length = 0;
    // Advances by the length utf8_decode reports, so the loop relies on that being at least 1.
    for (std::size_t i = 0; i < text.size(); i += length) {
        const char32_t cp = kive_utility::utf8_decode(text, i, length);
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (!append_gbk(cp, out))
            out += '?';
    }
    return out;
}

} // namespace platform
} // namespace kive

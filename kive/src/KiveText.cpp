// The engine's UTF-8 rules: one check for a well-formed character, and every
// step, cut and conversion built on it.
#include "KiveText.h"

namespace kive_utility {

// Checks, encodes, decodes and measures UTF-8. The check here feeds utf8_next_length, on which
// decoding, stepping back and cutting rest, so they agree on where characters end. A byte that
// starts no well-formed character counts as a unit of length 1, which keeps every walk moving
// forward.
bool utf8_is_one_character(const std::string& bytes)
{
    if (bytes.empty())
        return false;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned length = utf8_sequence_length(s[0]);
    if (length == 0 || length != bytes.size())
        return false;
    for (unsigned i = 1; i < length; ++i)
        if (!utf8_is_continuation(s[i]))
            return false;
    if (length == 3) {
        if (s[0] == 0xE0 && s[1] < 0xA0)
            return false; // overlong
        if (s[0] == 0xED && s[1] >= 0xA0)
            return false; // surrogate
    }
    if (length == 4) {
        if (s[0] == 0xF0 && s[1] < 0x90)
            return false; // overlong
        if (s[0] == 0xF4 && s[1] >= 0x90)
            return false; // above U+10FFFF
    }
    return true;
}

// Surrogates and values above 0x10FFFF give an empty string. Example: 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
std::string utf8_encode(unsigned cp)
{
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return out;
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

char32_t utf8_decode(const std::string& text, std::size_t index, std::size_t& length)
{
    length = utf8_next_length(text, index);
    // Length 0 marks the end of the text; a real NUL character also returns 0, but with length 1.
    if (length == 0)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data() + index);
    if (length == 1)
        return s[0] < 0x80 ? s[0] : Replacement_Character;
    // Indexed by sequence length: the mask strips the length marker from the lead byte. For C3 A9
    // the result is (0x03 << 6) | 0x29 = 0xE9.
    static const unsigned char lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = s[0] & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

std::size_t utf8_next_length(const std::string& text, std::size_t index)
{
    if (index >= text.size())
        return 0;
    const unsigned length = utf8_sequence_length(static_cast<unsigned char>(text[index]));
    // A sequence cut off by the end of the text counts as a single byte.
    if (length <= 1 || index + length > text.size())
        return 1;
    if (!utf8_is_one_character(text.substr(index, length)))
        return 1;
    return length;
}

std::size_t utf8_previous_length(const std::string& text, std::size_t index)
{
    if (index == 0 || index > text.size())
        return 0;
    // At most three continuation bytes follow a lead byte.
    std::size_t start = index - 1;
    while (start > 0 && index - start < 4 &&
           utf8_is_continuation(static_cast<unsigned char>(text[start])))
        --start;
    // The lead byte found must reach exactly to index. In "a" followed by a stray 0x80, the
    // character at 0 has length 1, not 2, so only the stray byte is stepped over.
    if (utf8_next_length(text, start) == index - start)
        return index - start;
    return 1;
}

std::size_t utf8_cut(const std::string& text, std::size_t limit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        // Stops at the last boundary within limit: for "a" plus a three-byte character and limit
        // 3, next would be 4, so the cut is 1.
        const std::size_t next = at + utf8_next_length(text, at);
        if (next > limit)
            break;
        at = next;
    }
    return at;
}

std::string utf8_truncate(const std::string& text, std::size_t max_bytes)
{
    return text.size() <= max_bytes ? text : text.substr(0, utf8_cut(text, max_bytes));
}

std::u16string utf8_to_utf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length) {
        char32_t cp = utf8_decode(text, i, length);
        if (cp >= 0x10000) {
            // Surrogate pair, for example 0x1F600: 0xF600 remains, giving 0xD800 + 0x3D and 0xDC00
            // + 0x200, that is D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace kive_utility

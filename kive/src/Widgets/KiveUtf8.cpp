/*
 * Checks, encodes and measures UTF-8 characters held in byte strings, without keeping any state.
 * utf8_is_one_character() is the base: utf8_next_length() accepts a multi-byte sequence only when
 * it passes, and utf8_previous_length() and utf8_cut() rely on utf8_next_length() in turn. A
 * malformed byte counts as a character of one byte, so a walk through bad text still moves on.
 * Indexes, limits and lengths are in bytes.
 */
#include "Widgets/KiveUtf8.h"

namespace kive_utility {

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
    // Two-byte forms need no such check, since utf8_sequence_length() already refuses the leads C0
    // and C1. E0 9F BF would be U+07FF, which fits two bytes; ED A0 80 would be U+D800.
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

// U+20AC takes the three-byte branch: 0x20AC >> 12 is 2, giving E2, and the lower two groups of
// six bits give 82 and AC.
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

std::size_t utf8_next_length(const std::string& text, std::size_t index)
{
    if (index >= text.size())
        return 0;
    const unsigned length = utf8_sequence_length(static_cast<unsigned char>(text[index]));
    // Covers ASCII, stray bytes and a character cut off by the end of the text.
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
    // The start found must account for all the bytes stepped over. In "a" followed by a stray 80,
    // stepping back from 2 reaches 0, where the length is 1 and not 2, so only the stray byte is
    // taken.
    if (utf8_next_length(text, start) == index - start)
        return index - start;
    return 1;
}

// For "a" followed by a three-byte character, a limit of 3 gives 1, because the next boundary is
// at 4.
std::size_t utf8_cut(const std::string& text, std::size_t limit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + utf8_next_length(text, at);
        if (next > limit)
            break;
        at = next;
    }
    return at;
}

} // namespace kive_utility

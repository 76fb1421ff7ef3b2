// KiveText: the engine's one set of UTF-8 rules, used by labels, the text
// entry, the Win32 text calls, the game's channel and the hall: how long a
// character is, where characters begin and end inside a byte string, code
// points to bytes and back, and UTF-16 for drawing. A byte that does not
// begin a well-formed character (stray continuation, overlong form,
// surrogate, above U+10FFFF, cut short) is one character of its own and
// decodes as U+FFFD; it never swallows the bytes after it. The code page
// conversions (GBK) are in Platform/KiveCodePage.h.
#pragma once

#include <cstddef>
#include <string>

namespace kive_utility {

constexpr char32_t Replacement_Character = 0xFFFD;

// 1 for ASCII, 2..4 for a valid lead byte, 0 for a continuation byte or a
// byte that never starts a character.
inline unsigned utf8_sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

inline bool utf8_is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when the bytes are exactly one well-formed character (no overlong
// form, no surrogate, nothing above U+10FFFF).
bool utf8_is_one_character(const std::string& bytes);

// The UTF-8 form of a code point; empty for surrogates and values above
// U+10FFFF.
std::string utf8_encode(unsigned code_point);

// The character that starts at index: its code point (U+FFFD for a bad
// byte) and, in length, its bytes (1 for a bad byte, 0 at or past the end).
char32_t utf8_decode(const std::string& text, std::size_t index, std::size_t& length);

// Bytes of the character that starts at index (1 for a stray byte, never
// past the end).
std::size_t utf8_next_length(const std::string& text, std::size_t index);

// Bytes of the character that ends just before index (1 for a stray byte).
std::size_t utf8_previous_length(const std::string& text, std::size_t index);

// The longest prefix of at most limit bytes that does not cut a character.
std::size_t utf8_cut(const std::string& text, std::size_t limit);

// The text cut to that prefix.
std::string utf8_truncate(const std::string& text, std::size_t max_bytes);

// UTF-8 to 16-bit code units (surrogate pairs above U+FFFF).
std::u16string utf8_to_utf16(const std::string& text);

} // namespace kive_utility

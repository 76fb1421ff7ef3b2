// UTF-8 byte rules the text entry needs: how long a character is from its
// first byte, and where characters begin and end inside a byte string.
#pragma once

#include <cstddef>
#include <string>

namespace kive_utility {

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

// Bytes of the character that starts at index (1 for a stray byte, never
// past the end).
std::size_t utf8_next_length(const std::string& text, std::size_t index);

// Bytes of the character that ends just before index (1 for a stray byte).
std::size_t utf8_previous_length(const std::string& text, std::size_t index);

// The longest prefix of at most limit bytes that does not cut a character.
std::size_t utf8_cut(const std::string& text, std::size_t limit);

} // namespace kive_utility

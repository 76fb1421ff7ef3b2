// The private-profile integer reader on POSIX, with the Windows rules (names
// compared case-insensitively).
#include "Platform/KiveProfile.h"

#include <cstdint>
#include <string>
#include <vector>

#include "KiveFileRead.h"

namespace kive {
namespace platform {

namespace {

// Text made only of blanks has to return early: begin would be npos, and substr would throw on it.
std::string trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    std::size_t end = text.find_last_not_of(blanks);
    return text.substr(begin, end - begin + 1);
}

// Only b is trimmed here, so a must arrive trimmed. Case folding covers ASCII letters alone; bytes
// above 127 must match exactly.
bool same_name(const std::string& a, const char* b)
{
    std::string wanted = trim(b);
    if (a.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(wanted[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // 99 is above every base parse_integer uses, so any other character ends the number there.
    return 99;
}

// Reads as far as the digits go: "-0x1Fz" sets negative and base 16, adds up 1 * 16 + 15 = 31,
// stops at z and returns -31. Text with no leading digits gives 0.
int parse_integer(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    // Signs may repeat and each minus flips the result, so "--5" is 5.
    while (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-')
            negative = !negative;
        ++at;
    }
    unsigned base = 10;
    // A leading zero alone does not change the base: "010" is ten, "0o10" is eight.
    if (at + 1 < text.size() && text[at] == '0') {
        char prefix = text[at + 1];
        if (prefix == 'x' || prefix == 'X')
            base = 16;
        else if (prefix == 'o' || prefix == 'O')
            base = 8;
        else if (prefix == 'b' || prefix == 'B')
            base = 2;
        if (base != 10)
            at += 2;
    }
    // Unsigned arithmetic lets a long number wrap modulo 2^32 instead of overflowing a signed int;
    // "4294967295" comes out as -1.
    std::uint32_t value = 0;
    for (; at < text.size(); ++at) {
        int digit = digit_value(text[at]);
        if (digit >= static_cast<int>(base))
            break;
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

} // namespace

// The first matching key decides, even when its value is empty; later duplicates are not looked
// at. A section may appear more than once, since every header sets in_section anew and the search
// goes on.
int get_private_profile_int(const char* section, const char* key, int default_value,
                            const char* file_name)
{
    if (!section || !key || !file_name)
        return default_value;
    // A file that is not a plain one of a sensible size reads as missing:
    // the reader never waits on a pipe nor reads a device without end.
    std::string bytes;
    if (!kive_utility::read_text_file(file_name, bytes).ok())
        return default_value;
    std::vector<std::string> lines;
    kive_utility::split_lines(bytes, lines);

    bool in_section = false;
    for (const std::string& line : lines) {
        std::string text = trim(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[') {
            // For "[Net]" close is 4, so three characters are taken. Without a closing bracket the
            // rest of the line is the name.
            std::size_t close = text.find(']');
            std::string name = trim(text.substr(1, close == std::string::npos ? std::string::npos
                                                                              : close - 1));
            in_section = same_name(name, section);
            continue;
        }
        if (!in_section)
            continue;
        // On a line without '=' equals is npos, so the whole line is the name and its value is
        // empty.
        std::size_t equals = text.find('=');
        std::string name = trim(text.substr(0, equals));
        if (!same_name(name, key))
            continue;
        std::string value = equals == std::string::npos ? std::string() : trim(text.substr(equals + 1));
        // The size check keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty value gives the default, whereas one that is not a number, such as "abc", gives
        // 0.
        if (value.empty())
            return default_value;
        return parse_integer(value);
    }
    return default_value;
}

} // namespace platform
} // namespace kive

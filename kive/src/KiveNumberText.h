// KiveNumberText: number reading and writing for the engine's text files,
// always in the C locale so a user's locale (a decimal comma) never changes
// how Kive.cfg or an INI file reads.
#pragma once

#include <cstddef>
#include <string>

namespace kive_utility {

// Reads an optionally signed decimal integer from the start of text (after
// leading white space), saturating at the int range. Returns the number of
// characters consumed, 0 when text does not start with a number.
std::size_t scan_int(const char* text, int& out);

// Reads a floating-point number from the start of text (after leading white
// space). Returns the number of characters consumed, 0 when none.
std::size_t scan_float(const char* text, float& out);

// The whole text (white space around it allowed) is one number.
bool parse_int(const std::string& text, int& out);
bool parse_float(const std::string& text, float& out);

// Six significant digits, no trailing zeros: what a standard output stream
// prints by default (0.5, 1, 1e+10).
std::string format_float(float value);

} // namespace kive_utility

// KiveProfile: the desktop's private-profile integer reader.
//
// Reads one integer from an INI-style file with the desktop rules: section
// and key names are compared case-insensitively and ignore surrounding
// blanks; the first matching key of the first section that has it wins; a
// missing file, section or key, or an empty value, gives the default; the
// value is read like a C integer literal with an optional sign (decimal, or
// hexadecimal after "0x", octal after "0o", binary after "0b"), stops at the
// first character that is not a digit, and gives 0 when no digit follows.
// Values wrap at 32 bits. Lines starting with ';' are comments; a value
// enclosed in matching quotes is read without them.
#pragma once

namespace kive {
namespace platform {

int get_private_profile_int(const char* section, const char* key, int default_value,
                            const char* file_name);

} // namespace platform
} // namespace kive

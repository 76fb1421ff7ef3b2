// KiveCodePage: the single-byte Chinese code page (GBK) the hall's records
// keep, to and from the engine's UTF-8. Both directions walk the text one
// character at a time with the engine's rules (KiveText.h) and ask the
// system only for the mapping of one character: iconv on POSIX, code page
// 936 on Windows. A GBK byte that does not begin a valid pair becomes U+FFFD
// and is skipped alone; a character GBK lacks, U+FFFD from a bad UTF-8 byte
// included, becomes '?', as GBK has no replacement character of its own.
// Conversion never fails.
#pragma once

#include <cstddef>
#include <string>

namespace kive {
namespace platform {

// GBK text up to its NUL or max_bytes bytes, whichever comes first.
std::string gbk_to_utf8(const char* text, std::size_t max_bytes = static_cast<std::size_t>(-1));
// The whole string, NUL bytes included.
std::string gbk_to_utf8(const std::string& text);

std::string utf8_to_gbk(const std::string& text);

} // namespace platform
} // namespace kive

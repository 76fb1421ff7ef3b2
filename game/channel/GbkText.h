// GbkText: the hall's GBK text turned into the UTF-8 the screen wants.
//
// The hall's records keep their single-byte code page; text is converted
// only where it is shown (caption, seat names, system messages). Invalid or
// truncated sequences become U+FFFD; conversion never fails.
#pragma once

#include <cstddef>
#include <string>

// Converts GBK text up to its NUL or `max_bytes` bytes, whichever comes first.
std::string gbk_to_utf8(const char* text, std::size_t max_bytes = static_cast<std::size_t>(-1));

// Cuts UTF-8 text to at most `max_bytes` bytes without splitting a character.
std::string utf8_truncate(const std::string& text, std::size_t max_bytes);

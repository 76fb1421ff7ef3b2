// CodePageNative: the one-character GBK mappings each system supplies to the
// shared walks of CodePage.cpp.
#pragma once

#include <string>

namespace kive {
namespace platform {

// The code point of one GBK pair (lead 0x81..0xFE, trail 0x40..0xFE but
// 0x7F); false when the system's table has none.
bool gbk_pair_to_code_point(const char* pair, char32_t& code_point);

// Appends the GBK bytes of a code point at or above 0x80; false when GBK has
// no such character.
bool append_gbk(char32_t code_point, std::string& out);

} // namespace platform
} // namespace kive

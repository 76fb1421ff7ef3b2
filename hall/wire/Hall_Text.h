// Hall_Text: UTF-8 <-> GBK for the hall's records. The hall speaks UTF-8 on
// its command line and in its logs; the records it hands the game and the
// names the server keeps are GBK. Characters GBK cannot hold become '?',
// invalid input never fails.
#pragma once

#include <string>

namespace hall {

std::string utf8_to_gbk(const std::string& text);
std::string gbk_to_utf8(const std::string& text);

} // namespace hall

// Hall_Text: UTF-8 <-> GBK for the hall's records, the engine's code page
// conversions under the hall's names. The hall speaks UTF-8 on its command
// line and in its logs; the records it hands the game and the names the
// server keeps are GBK. Characters GBK cannot hold become '?', invalid input
// becomes U+FFFD (or '?' on its way to GBK); conversion never fails.
#pragma once

#include "Platform/KiveCodePage.h"

namespace hall {

using kive::platform::gbk_to_utf8;
using kive::platform::utf8_to_gbk;

} // namespace hall

// GbkText: the hall's GBK text turned into the UTF-8 the screen wants, with
// the engine's code page and UTF-8 rules under the names the channel uses.
//
// The hall's records keep their single-byte code page; text is converted
// only where it is shown (caption, seat names, system messages). Invalid or
// truncated sequences become U+FFFD; conversion never fails.
#pragma once

#include "KiveText.h"
#include "Platform/KiveCodePage.h"

// gbk_to_utf8(text, max_bytes): GBK text up to its NUL or max_bytes bytes.
using kive::platform::gbk_to_utf8;

// utf8_truncate(text, max_bytes): at most max_bytes bytes, no character split.
using kive_utility::utf8_truncate;

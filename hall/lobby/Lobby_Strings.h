// Lobby_Strings: the lobby window's texts, in the engine's strings files
// ("thumpit/Lobby/zh.strings", "en.strings"), which the game's watching
// banner reads too. Chinese unless the locale names English.
#pragma once

#include <string>

#include "KiveStrings.h"

namespace hall {

using Lobby_Strings = kive::Strings;

// "en" or "zh" for the values of LANGUAGE, LC_ALL and LANG (null: unset).
inline std::string lobby_language(const char* language, const char* lc_all, const char* lang)
{
    return kive::locale_language(language, lc_all, lang, {"en", "zh"}, "zh");
}

} // namespace hall

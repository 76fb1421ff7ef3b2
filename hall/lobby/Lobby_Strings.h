// Lobby_Strings: the lobby window's texts, one file per language
// ("zh.strings", "en.strings": one "key = text" a line, '#' starts a
// comment). The language comes from the locale variables in the order the
// C library reads them (LANGUAGE, LC_ALL, LANG); Chinese when none names
// English.
#pragma once

#include <map>
#include <string>

namespace hall {

// "en" or "zh" for the values of LANGUAGE, LC_ALL and LANG (null: unset).
std::string lobby_language(const char* language, const char* lc_all, const char* lang);

class Lobby_Strings
{
public:
    // Reads folder/<language>.strings; false with the reason.
    bool load(const std::string& folder, const std::string& language, std::string& error);
    // The text of a key; the key itself when the file has none, so a
    // missing text shows as what it is instead of nothing.
    const std::string& text(const std::string& key) const;
    bool has(const std::string& key) const { return texts_.count(key) != 0; }
    // The text with each "{}" replaced by the next argument.
    std::string format(const std::string& key, std::initializer_list<std::string> args) const;

private:
    std::map<std::string, std::string> texts_;
};

} // namespace hall

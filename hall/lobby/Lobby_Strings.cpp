/*
 * Holds one language's texts in a map and hands them out by key. load() fills the map from
 * key=value lines, text() looks a key up and falls back to the key itself, and format() puts its
 * arguments into the {} marks of what text() gave.
 */
#include "lobby/Lobby_Strings.h"

#include <fstream>

namespace hall {

namespace {

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string lobby_language(const char* language, const char* lc_all, const char* lang)
{
    // The first variable that is set and not empty decides; LANGUAGE may
    // list several ("en_GB:zh_CN"), the first counts.
    for (const char* v : {language, lc_all, lang}) {
        if (!v || !*v)
            continue;
        const std::string s(v);
        if (s == "C" || s == "POSIX")
            return "zh";
        // Two letters decide: "en_GB:zh_CN" gives en, while "zh_CN" and "de_DE" both give zh.
        return s.compare(0, 2, "en") == 0 ? "en" : "zh";
    }
    return "zh";
}

bool Lobby_Strings::load(const std::string& folder, const std::string& language, std::string& error)
{
    const std::string path = folder + "/" + language + ".strings";
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Cleared once the file is open, so a failed load leaves the earlier texts in place.
    texts_.clear();
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // The first '=' splits, so "a = b=c" gives the key "a" and the value "b=c".
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = trim(t.substr(eq + 1));
        // "\n" in a text is a line break.
        for (std::size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1))
            value.replace(at, 2, "\n");
        texts_[trim(t.substr(0, eq))] = value;
    }
    return true;
}

const std::string& Lobby_Strings::text(const std::string& key) const
{
    const auto it = texts_.find(key);
    return it == texts_.end() ? key : it->second;
}

std::string Lobby_Strings::format(const std::string& key, std::initializer_list<std::string> args) const
{
    std::string out = text(key);
    std::size_t at = 0;
    for (const std::string& a : args) {
        at = out.find("{}", at);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, a);
        // Going on behind the inserted text keeps a "{}" inside an argument from being filled by
        // the next one.
        at += a.size();
    }
    return out;
}

} // namespace hall

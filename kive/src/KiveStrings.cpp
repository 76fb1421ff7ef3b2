// KiveStrings: reading a language's strings file and picking the language
// from the locale.
#include "KiveStrings.h"

#include <fstream>

namespace kive {

namespace {

// Loads one language's key=value texts and looks them up for display. The file to load can be
// chosen first with locale_language, whose result serves as the language part of the path. Lookups
// return the key itself when it has no text, so gaps show up as keys.
std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string locale_language(const char* language, const char* lc_all, const char* lang,
                            const std::vector<std::string>& offered, const std::string& fallback)
{
    // The first non-empty value decides alone, so one that matches nothing yields the fallback.
    for (const char* v : {language, lc_all, lang}) {
        if (!v || !*v)
            continue;
        const std::string s(v);
        // Codes match as prefixes in list order: "pt" placed before "pt_BR" wins for
        // "pt_BR.UTF-8".
        for (const std::string& code : offered)
            if (!code.empty() && s.compare(0, code.size(), code) == 0)
                return code;
        return fallback;
    }
    return fallback;
}

bool Strings::load(const std::string& folder, const std::string& language, std::string& error)
{
    const std::string path = folder + "/" + language + ".strings";
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Cleared only once the file is open, so a failed load keeps the previous texts.
    texts_.clear();
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // Only the first '=' splits, so values may contain more.
        const auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = trim(t.substr(eq + 1));
        for (std::size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1))
            value.replace(at, 2, "\n");
        texts_[trim(t.substr(0, eq))] = value;
    }
    return true;
}

const std::string& Strings::text(const std::string& key) const
{
    const auto it = texts_.find(key);
    return it == texts_.end() ? key : it->second;
}

std::string Strings::format(const std::string& key, std::initializer_list<std::string> args) const
{
    std::string out = text(key);
    std::size_t at = 0;
    for (const std::string& a : args) {
        at = out.find("{}", at);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, a);
        // Skips the inserted text, so a "{}" inside an argument is not filled.
        at += a.size();
    }
    return out;
}

} // namespace kive

// KiveStrings: a program's texts, one file per language ("zh.strings",
// "en.strings": one "key = text" a line, '#' starts a comment, "\n" a line
// break, "{}" a place for a value), and the choice of language from the
// locale variables in the order the C library reads them (LANGUAGE, LC_ALL,
// LANG).
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kive {

/// The language of the first locale variable that is set and not empty
/// (LANGUAGE may list several, "en_GB:zh_CN": the first counts), as the
/// first of offered whose code starts it; fallback when that is none of
/// them, "C" or "POSIX", or when no variable is set. Null means unset.
std::string locale_language(const char* language, const char* lc_all, const char* lang,
                            const std::vector<std::string>& offered, const std::string& fallback);

/// One language's texts.
class Strings {
public:
    /// Reads the file "LANGUAGE.strings" in folder (LANGUAGE: the language
    /// given); false with the reason.
    bool load(const std::string& folder, const std::string& language, std::string& error);
    /// The text of a key; the key itself when the file has none, so a
    /// missing text shows as what it is instead of nothing.
    const std::string& text(const std::string& key) const;
    bool has(const std::string& key) const { return texts_.count(key) != 0; }
    /// The text with each "{}" replaced by the next argument.
    std::string format(const std::string& key, std::initializer_list<std::string> args) const;

private:
    std::map<std::string, std::string> texts_;
};

} // namespace kive

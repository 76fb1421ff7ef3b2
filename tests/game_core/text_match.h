// A small text pattern for the tests' log and file-name checks, instead of
// std::regex (whose headers trip GCC's warnings under the sanitizers):
//   '#' one decimal digit, '+' one or more digits, '*' any run of characters,
//   '@' one letter, every other character stands for itself.
#pragma once

#include <cctype>
#include <string>

inline bool text_matches(const char* t, const char* p)
{
    for (; *p; ++p, ++t) {
        switch (*p) {
        case '*':
            for (const char* rest = t;; ++rest) {
                if (text_matches(rest, p + 1))
                    return true;
                if (!*rest)
                    return false;
            }
        case '+':
            if (!std::isdigit(static_cast<unsigned char>(*t)))
                return false;
            while (std::isdigit(static_cast<unsigned char>(t[1])))
                ++t;
            break;
        case '#':
            if (!std::isdigit(static_cast<unsigned char>(*t)))
                return false;
            break;
        case '@':
            if (!std::isalpha(static_cast<unsigned char>(*t)))
                return false;
            break;
        default:
            if (*t != *p)
                return false;
        }
    }
    return *t == '\0';
}

inline bool text_matches(const std::string& text, const std::string& pattern)
{
    return text_matches(text.c_str(), pattern.c_str());
}

// The local time of a log line: "%Y-%m-%d,%H:%M:%S".
inline constexpr const char* LOG_TIME = "####-##-##,##:##:##";

// KiveNumberText: number reading and writing for the engine's text files,
// always in the C locale so a user's locale (a decimal comma) never changes how
// Kive.cfg or an INI file reads.
#include "KiveNumberText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>

#include <locale.h>

namespace kive_utility {

namespace {

// The C locale as a handle for strtod_l; created once and never changed.
#ifdef _WIN32
using locale_t = _locale_t;
locale_t c_locale()
{
    static const locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}
double strtod_l(const char* text, char** end, locale_t locale) { return _strtod_l(text, end, locale); }
#else
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
#endif

bool only_space(const char* p)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return *p == '\0';
}

} // namespace

std::size_t scan_int(const char* text, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    if (value > INT_MAX)
        out = INT_MAX;
    else if (value < INT_MIN)
        out = INT_MIN;
    else
        out = static_cast<int>(value);
    return static_cast<std::size_t>(end - text);
}

std::size_t scan_float(const char* text, float& out)
{
    char* end = nullptr;
    const locale_t locale = c_locale();
    const double value = locale ? strtod_l(text, &end, locale) : std::strtod(text, &end);
    if (end == text)
        return 0;
    out = static_cast<float>(value);
    return static_cast<std::size_t>(end - text);
}

bool parse_int(const std::string& text, int& out)
{
    int value = 0;
    const std::size_t used = scan_int(text.c_str(), value);
    if (used == 0 || !only_space(text.c_str() + used))
        return false;
    out = value;
    return true;
}

bool parse_float(const std::string& text, float& out)
{
    float value = 0.0f;
    const std::size_t used = scan_float(text.c_str(), value);
    if (used == 0 || !only_space(text.c_str() + used))
        return false;
    out = value;
    return true;
}

std::string format_float(float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace kive_utility

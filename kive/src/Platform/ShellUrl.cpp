// Which addresses the game may hand to the desktop's browser: web pages
// only, so a setting can never start a program or open a local file.
#include "Platform/KiveShell.h"

#include <cstddef>
#include <strings.h>

namespace kive {
namespace platform {

bool shell_open_allowed(const char* url)
{
    if (!url)
        return false;
    std::size_t prefix = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        prefix = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        prefix = 8;
    else
        return false;
    if (url[prefix] == '\0')
        return false;
    for (const char* c = url; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace platform
} // namespace kive

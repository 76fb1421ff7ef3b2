// Opening a web page on Windows: the address goes to ShellExecuteA with the
// verb "open", which hands it to the user's browser and returns at once.
#include "Platform/KiveShell.h"

#include <cstdint>

#include <windows.h>
#include <shellapi.h>

namespace kive {
namespace platform {

bool shell_open(const char* url)
{
    if (!shell_open_allowed(url))
        return false;
    HINSTANCE result = ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success; below are the shell's error codes.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

} // namespace platform
} // namespace kive

// The private-profile integer reader on Windows is the system's own
// GetPrivateProfileIntA. A file name without a folder would make it look in
// the Windows folder, so the name is made absolute against the current
// directory first, as the game's relative paths mean.
#include "Platform/KiveProfile.h"

#include <string>

#include <windows.h>

namespace kive {
namespace platform {

int get_private_profile_int(const char* section, const char* key, int default_value,
                            const char* file_name)
{
    if (!section || !key || !file_name || !*file_name)
        return default_value;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(file_name, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return default_value;
    return static_cast<int>(GetPrivateProfileIntA(section, key, default_value, full));
}

} // namespace platform
} // namespace kive

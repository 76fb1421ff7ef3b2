// Stale files on POSIX: window sockets nobody is bound to and the shared blocks
// of dead processes, removed at start.
#include "tools/Stale_Files.h"

#include "Platform/KiveMessageWindow.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace hall {

namespace {

// Window sockets are "wnd-" and eight hex digits; a file nobody is bound
// to refuses a connection, which is_window reports as not a window.
int remove_stale_windows()
{
    if (!kive::platform::message_window_directory_ok(false))
        return 0;
    const std::string dir = kive::platform::message_window_directory();
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        unsigned handle = 0;
        char tail = 0;
        if (std::strlen(e->d_name) != 12 || std::sscanf(e->d_name, "wnd-%8x%c", &handle, &tail) != 1 || handle == 0)
            continue;
        if (kive::platform::is_window(handle))
            continue;
        if (::unlink((dir + "/" + e->d_name).c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

// Blocks of halls that made up their token ("thumpit-<pid>-<n>") whose
// process no longer exists.
int remove_stale_blocks()
{
    DIR* d = ::opendir("/dev/shm");
    if (!d)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, "thumpit-", 8) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name + 8, &end, 10);
        if (pid <= 0 || !end || *end != '-')
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::shm_unlink((std::string("/") + name).c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

} // namespace

int remove_stale_files() { return remove_stale_windows() + remove_stale_blocks(); }

} // namespace hall

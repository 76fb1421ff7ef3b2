// Opening web pages on POSIX: posix_spawnp("xdg-open", url), no shell, never
// waited for.
#include "Platform/KiveShell.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kive {
namespace platform {

bool shell_open(const char* url)
{
    if (!shell_open_allowed(url))
        return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The caller never waits for the browser; a detached reaper collects the
    // child's exit so that no zombie is left behind.
    try {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
    }
    return true;
}

} // namespace platform
} // namespace kive

// Settings_Lock on POSIX: flock on the lock file, which is opened without
// following a link and made private to the user when it is created.
#include "core/Settings_Lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

Settings_Lock::Settings_Lock(const std::string& settings_file, int wait_ms)
{
    const std::string path = settings_file + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = path + ": " + std::strerror(errno);
        return;
    }
    handle_ = fd;
    // A bounded wait: another game holds the lock only while it saves.
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = path + ": " + std::strerror(errno);
            return;
        }
        if (waited >= wait_ms) {
            error_ = path + ": still held by another game after " + std::to_string(wait_ms) + " ms";
            return;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

Settings_Lock::~Settings_Lock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));  // releases the lock
}

// The shared block on POSIX: the shared-memory object "/" + token, created
// with mode 0600 (a stale one of that name replaced) and mapped whole.
#include "Platform/KiveSharedMemory.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kive {
namespace platform {

// A failure after the descriptor is stored leaves fd_ and created_name_ set; Shared_Memory::create
// then calls close(), which releases both.
bool Shared_Memory::create_native(const char* token, std::size_t size)
{
    std::string name = std::string("/") + token;
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Unlinking removes only the name, so a process that still maps the old object keeps its
    // memory. The second try can still fail if the name is taken again in between.
    if (fd < 0 && errno == EEXIST) {
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    fd_ = fd;
    created_name_ = name;
    // A new object has length zero, so it must be sized before map(), which refuses an empty one.
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 && map();
}

// created_name_ stays empty here, so closing an opened block leaves the creator's name in place.
bool Shared_Memory::open_native(const char* token)
{
    std::string name = std::string("/") + token;
    fd_ = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    return fd_ >= 0;
}

bool Shared_Memory::map()
{
    if (fd_ < 0)
        return false;
    if (view_)
        return true;
    struct stat info;
    // The opener is given no size, so it comes from the object itself.
    if (::fstat(fd_, &info) != 0 || info.st_size <= 0)
        return false;
    std::size_t size = static_cast<std::size_t>(info.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED)
        return false;
    view_ = view;
    size_ = size;
    return true;
}

void Shared_Memory::unmap_native()
{
    ::munmap(view_, size_);
}

void Shared_Memory::close_native()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!created_name_.empty()) {
        ::shm_unlink(created_name_.c_str());
    }
}

} // namespace platform
} // namespace kive

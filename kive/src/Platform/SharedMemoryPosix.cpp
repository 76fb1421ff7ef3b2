#include "Platform/KiveSharedMemory.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kive {
namespace platform {

Shared_Memory::~Shared_Memory()
{
    close();
}

bool Shared_Memory::create(const char* token, std::size_t size)
{
    close();
    if (!valid_shared_token(token) || size == 0)
        return false;
    std::string name = std::string("/") + token;
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        ::shm_unlink(name.c_str());
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    fd_ = fd;
    created_name_ = name;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || !map()) {
        close();
        return false;
    }
    return true;
}

bool Shared_Memory::open(const char* token)
{
    close();
    if (!valid_shared_token(token))
        return false;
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

void Shared_Memory::unmap()
{
    if (view_) {
        ::munmap(view_, size_);
        view_ = nullptr;
        size_ = 0;
    }
}

void Shared_Memory::close()
{
    unmap();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!created_name_.empty()) {
        ::shm_unlink(created_name_.c_str());
        created_name_.clear();
    }
}

} // namespace platform
} // namespace kive

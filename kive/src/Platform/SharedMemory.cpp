#include "Platform/KiveSharedMemory.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kive {
namespace platform {

namespace {

constexpr std::size_t Max_Token_Length = 64;

bool token_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

bool valid_shared_token(const char* token)
{
    if (!token)
        return false;
    std::size_t length = 0;
    for (; token[length] != '\0'; ++length) {
        if (length >= Max_Token_Length || !token_char(token[length]))
            return false;
    }
    // "." and ".." would name the shared-memory directory itself.
    if (std::strcmp(token, ".") == 0 || std::strcmp(token, "..") == 0)
        return false;
    return length > 0;
}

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

// Shared_Memory: the rules both systems keep (a valid token and a size before
// anything is made, a fresh start on every create and open, unmapping before
// closing); SharedMemoryPosix.cpp and SharedMemoryWin32.cpp make, open, map
// and close the system's object.
#include "Platform/KiveSharedMemory.h"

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
    if (!create_native(token, size)) {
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
    return open_native(token);
}

void Shared_Memory::unmap()
{
    if (view_) {
        unmap_native();
        view_ = nullptr;
        size_ = 0;
    }
}

void Shared_Memory::close()
{
    unmap();
    close_native();
    created_name_.clear();
}

} // namespace platform
} // namespace kive

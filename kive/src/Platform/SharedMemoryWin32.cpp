// The shared block on Windows: a named file mapping backed by the paging
// file. The hall creates it under the token's name; the game opens it with
// OpenFileMappingA and maps all of it with MapViewOfFile. The name disappears
// when the last handle to it is closed.
#include "Platform/KiveSharedMemory.h"

#include <cstring>

#include <windows.h>

namespace kive {
namespace platform {

bool Shared_Memory::create_native(const char* token, std::size_t size)
{
    const unsigned long long wide = size;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide), token);
    if (!mapping)
        return false;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    mapping_ = mapping;
    if (!map())
        return false;
    // A block of that name still held open by someone else starts as new.
    if (existed)
        std::memset(view_, 0, size_ < size ? size_ : size);
    // The view is whole pages; the block is what the hall asked for.
    if (size < size_)
        size_ = size;
    return true;
}

bool Shared_Memory::open_native(const char* token)
{
    mapping_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, token);
    return mapping_ != nullptr;
}

bool Shared_Memory::map()
{
    if (!mapping_)
        return false;
    if (view_)
        return true;
    void* view = MapViewOfFile(static_cast<HANDLE>(mapping_), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view)
        return false;
    // The mapping's size is not asked for on Windows; the view's region says
    // how much of it is there (rounded up to whole pages).
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) == 0 || info.RegionSize == 0) {
        UnmapViewOfFile(view);
        return false;
    }
    view_ = view;
    size_ = info.RegionSize;
    return true;
}

void Shared_Memory::unmap_native()
{
    UnmapViewOfFile(view_);
}

void Shared_Memory::close_native()
{
    if (mapping_) {
        CloseHandle(static_cast<HANDLE>(mapping_));
        mapping_ = nullptr;
    }
}

} // namespace platform
} // namespace kive

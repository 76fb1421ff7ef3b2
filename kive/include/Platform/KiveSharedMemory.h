// KiveSharedMemory: the named shared block between the hall and the game.
//
// A block is the POSIX shared-memory object "/" + token. A token is 1 to 64
// characters of [A-Za-z0-9._-]; any other token is refused as if the block
// could not be opened. The hall creates the block (mode 0600); the game opens
// it read-write and maps all of it. On Windows the block is the named file
// mapping of the token (CreateFileMappingA / OpenFileMappingA, MapViewOfFile).
#pragma once

#include <cstddef>
#include <string>

namespace kive {
namespace platform {

// True for a token of 1 to 64 characters of [A-Za-z0-9._-].
bool valid_shared_token(const char* token);

/// A named shared-memory block between two processes (the hall and the game), mapped whole and
/// unmapped when destroyed.
class Shared_Memory
{
public:
    Shared_Memory() = default;
    ~Shared_Memory();
    Shared_Memory(const Shared_Memory&) = delete;
    Shared_Memory& operator=(const Shared_Memory&) = delete;

    // Hall side: creates the object with `size` zeroed bytes (replacing a
    // stale one of the same name) and maps it. The object is removed again by
    // close() or the destructor.
    bool create(const char* token, std::size_t size);

    // Game side: opens an existing object read-write. No mapping yet.
    bool open(const char* token);

    // Maps the whole opened object read-write. False for an empty object.
    bool map();

    // Removes the mapping; the object stays open.
    void unmap();

    // Unmaps, closes the object and, for the creator, removes its name.
    void close();

#ifdef _WIN32
    bool is_open() const { return mapping_ != nullptr; }
#else
    bool is_open() const { return fd_ >= 0; }
#endif
    void* data() const { return view_; }
    std::size_t size() const { return size_; }

private:
    // The system's side: make (a failure is closed by the caller), open,
    // unmap the view and close the object, removing a created name.
    bool create_native(const char* token, std::size_t size);
    bool open_native(const char* token);
    void unmap_native();
    void close_native();

#ifdef _WIN32
    void* mapping_ = nullptr; // the file-mapping handle
#else
    int fd_ = -1;
#endif
    void* view_ = nullptr;
    std::size_t size_ = 0;
    std::string created_name_;
};

} // namespace platform
} // namespace kive

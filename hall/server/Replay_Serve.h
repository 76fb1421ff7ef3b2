// Replay_Serve: one replay file of the server's replay folder read for a
// player's download, a piece at a time so a round never reads more than it
// sends. The name comes from the replay index, and even so it is taken only
// as a bare file name of the folder ("table-....replay", no separator, no
// dot first), opened without following a link, and only as a regular file
// that starts as a replay does and is within the size cap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hall {

// Whether name can be a replay file of the folder (never a path).
bool replay_file_name_ok(const std::string& name);

class Replay_Source {
public:
    enum Result { ok, gone, too_big };

    Replay_Source() = default;
    ~Replay_Source();
    Replay_Source(const Replay_Source&) = delete;
    Replay_Source& operator=(const Replay_Source&) = delete;

    // Opens folder's file name. gone: no such file, not a regular file, a
    // link, unreadable, or not a replay; too_big: past max_bytes.
    Result open(const std::string& folder, const std::string& name, std::uint32_t max_bytes);
    bool is_open() const { return file_ != nullptr; }
    std::uint32_t size() const { return size_; }
    std::uint32_t offset() const { return offset_; }
    // Up to room bytes of what follows; 0 at the end. Fewer than asked
    // before the end, or more than the file had when opened, is a fault
    // (false): the file changed under us.
    bool read(void* to, std::size_t room, std::size_t& got);
    void close();

private:
    std::FILE* file_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t offset_ = 0;
};

} // namespace hall

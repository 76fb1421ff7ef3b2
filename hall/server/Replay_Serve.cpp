/*
 * Vets a replay's name, opens the file and hands its bytes out in order. open() drops any earlier
 * file first and stores the handle and size only once its checks have passed, so a failed open
 * leaves the source closed. read() then moves offset_ towards the size fixed at open, and close()
 * or the destructor gives the handle back.
 */
#include "server/Replay_Serve.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hall {

namespace {

// What every replay file begins with: its magic, then a format byte (any
// format: the player's hall reads the file and says if it cannot).
constexpr char Replay_Head[] = "THUMPRPL";
constexpr std::size_t Replay_Head_Size = sizeof Replay_Head - 1;

} // namespace

bool replay_file_name_ok(const std::string& name)
{
    static const char suffix[] = ".replay";
    const std::size_t n = sizeof suffix - 1;
    // The length test runs first, so name.size() - n cannot wrap below zero.
    if (name.size() <= n || name.size() > 128 || name.compare(0, 6, "table-") != 0 ||
        name.compare(name.size() - n, n, suffix) != 0)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    // Single dots pass: table-1.2.replay is accepted, table-1..replay is not.
    return name.find("..") == std::string::npos;
}

Replay_Source::~Replay_Source() { close(); }

void Replay_Source::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    offset_ = 0;
}

Replay_Source::Result Replay_Source::open(const std::string& folder, const std::string& name, std::uint32_t max_bytes)
{
    close();
    if (!replay_file_name_ok(name) || folder.empty())
        return gone;
    const std::string path = folder + "/" + name;
#ifdef _WIN32
    struct _stat64 info;
    if (::_stat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return gone;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return gone;
    const long long bytes = info.st_size;
#else
    // No link followed, and a FIFO in the file's place never blocks us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return gone;
    struct stat info;
    // Asked of the descriptor, not the path, so type and size belong to the very file that will be
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return gone;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    // Until fdopen succeeds the descriptor is closed by hand; afterwards fclose closes it too.
    if (!f) {
        ::close(fd);
        return gone;
    }
    const long long bytes = static_cast<long long>(info.st_size);
#endif
    if (bytes > static_cast<long long>(max_bytes)) {
        std::fclose(f);
        return too_big;
    }
    char head[Replay_Head_Size + 1];
    // Needs nine bytes, the magic and a nonzero format byte, then rewinds so the first read()
    // returns the magic again.
    if (bytes < static_cast<long long>(sizeof head) || std::fread(head, 1, sizeof head, f) != sizeof head ||
        std::memcmp(head, Replay_Head, Replay_Head_Size) != 0 || head[Replay_Head_Size] == 0 ||
        std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return gone;
    }
    file_ = f;
    size_ = static_cast<std::uint32_t>(bytes);
    return ok;
}

bool Replay_Source::read(void* to, std::size_t room, std::size_t& got)
{
    got = 0;
    if (!file_)
        return false;
    // With size_ 10, offset_ 8 and room 4 this asks for 2.
    const std::size_t want = std::min<std::size_t>(room, size_ - offset_);
    if (want == 0)
        return true;
    got = std::fread(to, 1, want, file_);
    offset_ += static_cast<std::uint32_t>(got);
    return got == want;
}

} // namespace hall

// KiveFileRead: reads a whole regular file into a container, for both resource
// providers, which turn the outcome into their own errors.
#include "KiveFileRead.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kive_utility {

namespace {

// Bytes as they are on disk; Windows would otherwise translate line ends.
#ifdef _WIN32
constexpr int Read_Flags = O_RDONLY | O_BINARY;
#else
constexpr int Read_Flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#endif

struct Fd_Guard {
    int fd;
    ~Fd_Guard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

File_Read_Result read_whole_file(const std::string& file_name, kive::Raw_Data_Container& container)
{
    // Only regular files: a directory has no bytes to give and a FIFO or
    // device could block the loading thread for ever.
    Fd_Guard file{::open(file_name.c_str(), Read_Flags)};
    if (file.fd < 0)
        return File_Read_Result::cannot_open;
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return File_Read_Result::cannot_open;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > UINT32_MAX)
        return File_Read_Result::short_read;

    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
    if (!bytes)
        return File_Read_Result::short_read;

    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(file.fd, bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return File_Read_Result::short_read;
        done += static_cast<std::size_t>(got);
    }

    container.release();
    container.set_data(bytes.release());
    container.set_size(static_cast<unsigned>(size));
    return File_Read_Result::ok;
}

} // namespace kive_utility

// KiveFileRead: bounded reads of regular files, for the resource providers,
// the INI and profile readers and the game's own files.
#include "KiveFileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "KivePathUtil.h"

namespace kive_utility {

namespace {

// Bytes as they are on disk; Windows would otherwise translate line ends.
// O_NONBLOCK: opening a FIFO for reading must not wait for a writer (the
// file is refused right after by fstat anyway).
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

// Reads up to count bytes; answers how many (fewer only at the end of the
// file) or -1 with errno set.
long long read_some(int fd, unsigned char* into, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t chunk = count - done < (1u << 30) ? count - done : (1u << 30);
        const auto got = ::read(fd, into + done, static_cast<unsigned>(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

using Byte_Sink = std::function<unsigned char*(std::size_t size)>;

File_Read_Status read_into(const std::string& file_name, const File_Read_Limit& limit, const Byte_Sink& sink)
{
    File_Read_Status status;
    Fd_Guard file{::open(file_name.c_str(), Read_Flags)};
    if (file.fd < 0) {
        const int error = errno;
#ifdef _WIN32
        // Windows refuses to open a folder at all; it is still a name with
        // no file's bytes behind it, as on POSIX.
        struct stat folder {};
        if (error == EACCES && ::stat(file_name.c_str(), &folder) == 0 && !S_ISREG(folder.st_mode)) {
            status.result = File_Read_Result::not_regular;
            return status;
        }
#endif
        status.result = File_Read_Result::cannot_open;
        status.error_number = error;
        return status;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        status.result = File_Read_Result::cannot_open;
        status.error_number = errno;
        return status;
    }
    if (!S_ISREG(st.st_mode)) {
        status.result = File_Read_Result::not_regular;
        return status;
    }
    status.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    std::uint64_t allowed = limit.max_bytes;
    if (allowed > UINT32_MAX)
        allowed = UINT32_MAX;
    if (status.size > allowed) {
        status.result = File_Read_Result::too_large;
        status.limit = allowed;
        return status;
    }
    const std::size_t size = static_cast<std::size_t>(status.size);
    unsigned char* bytes = sink(size);
    if (!bytes && size > 0) {
        status.result = File_Read_Result::short_read;
        status.error_number = ENOMEM;
        return status;
    }
    std::size_t done = 0;
    if (limit.head_limit && limit.head_size > 0) {
        const std::size_t head = limit.head_size < size ? limit.head_size : size;
        const long long got = read_some(file.fd, bytes, head);
        if (got != static_cast<long long>(head)) {
            status.result = File_Read_Result::short_read;
            status.error_number = got < 0 ? errno : 0;
            return status;
        }
        const std::uint64_t bound = limit.head_limit(bytes, head, status.why);
        if (status.size > bound) {
            status.result = File_Read_Result::too_large;
            status.limit = bound;
            return status;
        }
        done = head;
    }
    const long long got = read_some(file.fd, bytes + done, size - done);
    if (got != static_cast<long long>(size - done)) {
        status.result = File_Read_Result::short_read;
        status.error_number = got < 0 ? errno : 0;
        return status;
    }
    return status;
}

std::uint32_t big_endian(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool is_text_kind(const std::string& extension)
{
    static const char* const kinds[] = {".sprite", ".font", ".sound", ".music", ".ui", ".xml", ".res",
                                        ".ini", ".cfg"};
    for (const char* kind : kinds)
        if (extension == kind)
            return true;
    return false;
}

} // namespace

std::uint64_t png_file_bound(const unsigned char* head, std::size_t count, std::string& why)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Small enough to hand to the decoder, which then says what is wrong.
    constexpr std::uint64_t undecided = 64u << 10;
    if (count < 8 || std::memcmp(head, signature, 8) != 0) {
        why = "not a PNG image";
        return undecided;
    }
    if (count < png_head_size || std::memcmp(head + 12, "IHDR", 4) != 0)
        return undecided;
    const std::uint64_t width = big_endian(head + 16);
    const std::uint64_t height = big_endian(head + 20);
    const unsigned depth = head[24];
    const unsigned colour = head[25];
    unsigned channels = 0;
    switch (colour) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette
    case 4: channels = 2; break;  // grey + alpha
    case 6: channels = 4; break;  // RGBA
    default: return undecided;
    }
    if (width == 0 || height == 0 || width > 8192 || height > 8192 || depth == 0 || depth > 16)
        return undecided;
    // Filtered rows (one filter byte each), an interlaced image's seven
    // passes adding at most a row's worth per pass, stored deflate blocks
    // (5 bytes per 16 KiB), IDAT chunks of at worst 4 KiB with 12 bytes
    // each, and ancillary chunks (text, profiles) of up to 16 MiB together.
    const std::uint64_t row = (width * channels * depth + 7) / 8 + 1;
    const std::uint64_t raw = row * height + 7 * (row + 1);
    const std::uint64_t deflated = raw + raw / 16384 * 5 + 64;
    const std::uint64_t bound = 8 + 25 + deflated + deflated / 4096 * 12 + (16u << 20);
    why = "larger than its " + std::to_string(width) + "x" + std::to_string(height) + " picture can need (at most " +
          std::to_string(bound) + " bytes)";
    return bound;
}

File_Read_Limit resource_read_limit(const std::string& file_name,
                                    std::function<void(unsigned char*, std::size_t)> unscramble)
{
    File_Read_Limit limit;
    const std::string extension = path_extension(file_name);
    if (is_text_kind(extension)) {
        limit.max_bytes = text_file_limit;
    } else if (extension == ".png") {
        // No PNG the decoder accepts is larger than this (8192 x 8192 at
        // 16 bits per channel, with every chunk it allows).
        limit.max_bytes = UINT32_MAX;
        limit.head_size = png_head_size;
        limit.head_limit = [unscramble](const unsigned char* head, std::size_t count, std::string& why) {
            unsigned char plain[png_head_size];
            std::memcpy(plain, head, count);
            if (unscramble)
                unscramble(plain, count);
            return png_file_bound(plain, count, why);
        };
    }
    return limit;
}

File_Read_Status read_file(const std::string& file_name, kive::Raw_Data_Container& container,
                           const File_Read_Limit& limit)
{
    std::unique_ptr<unsigned char[]> bytes;
    const File_Read_Status status = read_into(file_name, limit, [&bytes](std::size_t size) {
        bytes.reset(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
        return bytes.get();
    });
    if (status.ok()) {
        container.release();
        container.set_data(bytes.release());
        container.set_size(static_cast<unsigned>(status.size));
    }
    return status;
}

File_Read_Status read_file(const std::string& file_name, std::string& bytes, const File_Read_Limit& limit)
{
    std::string text;
    const File_Read_Status status = read_into(file_name, limit, [&text](std::size_t size) {
        try {
            text.resize(size);
        } catch (const std::bad_alloc&) {
            return static_cast<unsigned char*>(nullptr);
        }
        return reinterpret_cast<unsigned char*>(&text[0]);
    });
    if (status.ok())
        bytes.swap(text);
    return status;
}

File_Read_Status probe_file(const std::string& file_name, std::uint64_t max_bytes)
{
    File_Read_Limit limit;
    limit.max_bytes = max_bytes;
    // A sink that refuses: the checks before the first byte run, nothing is read.
    File_Read_Status status = read_into(file_name, limit, [](std::size_t) { return nullptr; });
    if (status.result == File_Read_Result::short_read && status.error_number == ENOMEM)
        status = File_Read_Status{File_Read_Result::ok, 0, status.size, 0, std::string()};
    return status;
}

File_Read_Status read_text_file(const std::string& file_name, std::string& text)
{
    File_Read_Limit limit;
    limit.max_bytes = text_file_limit;
    return read_file(file_name, text, limit);
}

std::string file_read_message(const std::string& file_name, const File_Read_Status& status)
{
    switch (status.result) {
    case File_Read_Result::ok:
        return file_name + " was read";
    case File_Read_Result::cannot_open:
        if (status.error_number == ENOENT || status.error_number == 0)
            return file_name + " does not exist";
        return file_name + " cannot be opened: " + std::strerror(status.error_number);
    case File_Read_Result::not_regular:
        return file_name + " is not a regular file (a folder, a pipe or a device)";
    case File_Read_Result::too_large:
        // The head's reason is said whole; none of the file was read.
        if (!status.why.empty())
            return file_name + " is " + status.why + " (" + std::to_string(status.size) + " bytes)";
        return file_name + " is " + std::to_string(status.size) + " bytes, more than the " +
               std::to_string(status.limit) + " a file of its kind may have";
    case File_Read_Result::short_read:
        return file_name + "A problem occurred while reading file" +
               (status.error_number ? std::string(": ") + std::strerror(status.error_number) : std::string());
    }
    return file_name + " could not be read";
}

void split_lines(const std::string& text, std::vector<std::string>& lines)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = text.size();
        std::size_t stop = end;
        if (ended && stop > at && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text, at, stop - at);
        at = ended ? end + 1 : end;
    }
}

} // namespace kive_utility

// Message windows on POSIX: each window a datagram socket bound in the
// user's private window folder; copy-data and posted messages are datagrams.
#include "Platform/KiveMessageWindow.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/MessageWindowRegistry.h"

namespace kive {
namespace platform {

namespace {

constexpr std::size_t Copy_Header_Size = 16;
constexpr std::size_t Plain_Message_Size = 12;
constexpr std::size_t Receive_Capacity = Copy_Header_Size + Max_Copy_Data;

// A pump reads at most this many datagrams per window and call, so that a peer
// that never stops sending cannot hold the caller's loop forever.
constexpr int Max_Datagrams_Per_Pump = 4096;

void put_u32(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t get_u32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// One live local window. The socket closes when the last reference goes, so
// a pump that is reading a window while its procedure destroys it keeps a
// valid descriptor until it notices.
struct Socket_Window : Window_Entry {
    int fd = -1;
    std::string path;
    std::atomic<bool> alive{true};

    ~Socket_Window() override
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Slots are handed out round-robin (under the registry's lock).
unsigned next_slot = 1;

// An unbound socket every send goes out through; blocking, with a send
// timeout so that a full peer queue holds the sender at most Send_Timeout_Ms.
struct Send_Socket
{
    int fd = -1;
    Send_Socket()
    {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            timeval tv{};
            tv.tv_sec = Send_Timeout_Ms / 1000;
            tv.tv_usec = (Send_Timeout_Ms % 1000) * 1000;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            int size = static_cast<int>(4 * Receive_Capacity);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        }
    }
    ~Send_Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Send_Socket(const Send_Socket&) = delete;
    Send_Socket& operator=(const Send_Socket&) = delete;
};

int send_socket()
{
    static Send_Socket instance;
    return instance.fd;
}

bool make_address(Window_Handle window, sockaddr_un& address, socklen_t& length)
{
    std::string path = message_window_path(window);
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

Send_Status send_datagram_status(Window_Handle target, const void* head, std::size_t head_size,
                                 const void* body, std::size_t body_size, bool wait)
{
    if (target == 0 || !message_window_directory_ok(false))
        return Send_Status::failed;
    sockaddr_un address;
    socklen_t address_length = 0;
    if (!make_address(target, address, address_length))
        return Send_Status::failed;
    int fd = send_socket();
    if (fd < 0)
        return Send_Status::failed;

    iovec parts[2];
    parts[0].iov_base = const_cast<void*>(head);
    parts[0].iov_len = head_size;
    parts[1].iov_base = const_cast<void*>(body);
    parts[1].iov_len = body_size;
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = address_length;
    message.msg_iov = parts;
    message.msg_iovlen = body_size > 0 ? 2 : 1;

    for (;;) {
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == head_size + body_size ? Send_Status::sent : Send_Status::failed;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Send_Status::full;
        if (errno != EINTR)
            return Send_Status::failed;
    }
}

bool send_datagram(Window_Handle target, const void* head, std::size_t head_size,
                   const void* body, std::size_t body_size)
{
    return send_datagram_status(target, head, head_size, body, body_size, true) == Send_Status::sent;
}

// Hands one datagram to its window's procedure; malformed ones are dropped.
bool dispatch_datagram(const Socket_Window& entry, const unsigned char* bytes, std::size_t size)
{
    if (size < 4)
        return false;
    std::uint32_t msg = get_u32(bytes);
    if (msg == Msg_Copy_Data) {
        if (size < Copy_Header_Size)
            return false;
        std::uint32_t cb_data = get_u32(bytes + 12);
        if (size - Copy_Header_Size != cb_data)
            return false;
        Copy_Data data{get_u32(bytes + 8), cb_data, bytes + Copy_Header_Size};
        entry.procedure(entry.handle, msg, get_u32(bytes + 4),
                        reinterpret_cast<std::intptr_t>(&data), entry.user_data);
        return true;
    }
    if (size != Plain_Message_Size)
        return false;
    entry.procedure(entry.handle, msg, get_u32(bytes + 4),
                    static_cast<std::intptr_t>(get_u32(bytes + 8)), entry.user_data);
    return true;
}

} // namespace

std::string message_window_directory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/kive";
    return "/tmp/kive-" + std::to_string(static_cast<unsigned long>(::getuid()));
}

std::string message_window_path(Window_Handle window)
{
    char name[16];
    std::snprintf(name, sizeof name, "wnd-%08x", static_cast<unsigned>(window));
    return message_window_directory() + "/" + name;
}

bool message_window_directory_ok(bool create)
{
    std::string dir = message_window_directory();
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    // lstat: a symbolic link in the directory's place is refused, not followed.
    if (::lstat(dir.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 077) == 0;
}

Window_Handle create_message_window(Window_Procedure procedure, void* user_data, const char*)
{
    if (!procedure || !message_window_directory_ok(true))
        return 0;

    return window_registry().locked([&](Window_Registry::Map& windows) -> Window_Handle {
        // Slots are handed out round-robin so a handle that was just destroyed
        // is not at once given to a new window that a peer might mistake for
        // the old.
        std::uint32_t prefix = (static_cast<std::uint32_t>(::getpid()) & 0xFFFFFFu) << 8;
        Window_Handle handle = 0;
        for (unsigned tries = 0; tries < 255; ++tries) {
            unsigned slot = next_slot;
            next_slot = slot >= 255 ? 1 : slot + 1;
            if (windows.find(prefix | slot) == windows.end()) {
                handle = prefix | slot;
                break;
            }
        }
        if (handle == 0)
            return 0;

        sockaddr_un address;
        socklen_t address_length = 0;
        if (!make_address(handle, address, address_length))
            return 0;

        auto entry = std::make_shared<Socket_Window>();
        entry->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (entry->fd < 0)
            return 0;
        entry->path = address.sun_path;
        // A file of this name is left over from an earlier process with our pid.
        ::unlink(entry->path.c_str());
        if (::bind(entry->fd, reinterpret_cast<sockaddr*>(&address), address_length) != 0)
            return 0;
        entry->handle = handle;
        entry->procedure = procedure;
        entry->user_data = user_data;
        windows.emplace(handle, std::move(entry));
        return handle;
    });
}

bool destroy_message_window(Window_Handle window)
{
    const auto entry = std::static_pointer_cast<Socket_Window>(window_registry().take(window));
    if (!entry)
        return false;
    entry->alive = false;
    ::unlink(entry->path.c_str());
    return true;
}

bool send_copy_data(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                    const void* data, std::uint32_t size)
{
    if (!copy_data_fits(data, size))
        return false;
    unsigned char head[Copy_Header_Size];
    put_u32(head, Msg_Copy_Data);
    put_u32(head + 4, sender);
    put_u32(head + 8, dwData);
    put_u32(head + 12, size);
    return send_datagram(target, head, sizeof head, data, size);
}

Send_Status send_copy_data_now(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                               const void* data, std::uint32_t size)
{
    if (!copy_data_fits(data, size))
        return Send_Status::failed;
    unsigned char head[Copy_Header_Size];
    put_u32(head, Msg_Copy_Data);
    put_u32(head + 4, sender);
    put_u32(head + 8, dwData);
    put_u32(head + 12, size);
    return send_datagram_status(target, head, sizeof head, data, size, false);
}

bool post_message(Window_Handle target, std::uint32_t msg, std::uint32_t wparam,
                  std::uint32_t lparam)
{
    // Copy-data carries a pointer on the desktop; it cannot be posted.
    if (msg == Msg_Copy_Data)
        return false;
    unsigned char head[Plain_Message_Size];
    put_u32(head, msg);
    put_u32(head + 4, wparam);
    put_u32(head + 8, lparam);
    return send_datagram(target, head, sizeof head, nullptr, 0);
}

bool is_window(Window_Handle window)
{
    if (window == 0)
        return false;
    if (window_registry().find(window))
        return true;
    if (!message_window_directory_ok(false))
        return false;
    sockaddr_un address;
    socklen_t address_length = 0;
    if (!make_address(window, address, address_length))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool alive = ::connect(fd, reinterpret_cast<sockaddr*>(&address), address_length) == 0;
    ::close(fd);
    return alive;
}

bool pump_message_windows()
{
    const std::vector<std::shared_ptr<Window_Entry>> windows = window_registry().snapshot();
    if (windows.empty())
        return false;

    // One receive buffer per thread; a procedure that pumps again gets its
    // own, because the outer call's copy-data still points into this one.
    thread_local std::vector<unsigned char> shared_buffer;
    thread_local int depth = 0;
    std::vector<unsigned char> nested_buffer;
    std::vector<unsigned char>& buffer = depth == 0 ? shared_buffer : nested_buffer;
    if (buffer.size() < Receive_Capacity)
        buffer.resize(Receive_Capacity);
    ++depth;

    bool dispatched = false;
    for (const auto& window : windows) {
        auto& entry = static_cast<Socket_Window&>(*window);
        for (int count = 0; count < Max_Datagrams_Per_Pump && entry.alive; ++count) {
            ssize_t got = ::recv(entry.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            std::size_t size = static_cast<std::size_t>(got);
            if (size > buffer.size())
                continue; // larger than any copy-data we accept: dropped
            if (dispatch_datagram(entry, buffer.data(), size))
                dispatched = true;
        }
    }
    --depth;
    return dispatched;
}

} // namespace platform
} // namespace kive

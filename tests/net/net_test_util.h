// Helpers shared by the network tests: loopback addresses, listening and
// connected sockets, a descriptor holder that closes what it owns, and a
// shortage of descriptors.
#pragma once

#include "KivnSocket.h"
#include "KivnSocketBase.h"
#include "KivnSocketListen.h"

#include <cerrno>
#ifdef _WIN32
#include "KivnSocketSystem.h"
#else
#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

namespace net_test {

// The raw socket calls the tests make themselves, on both socket libraries.
#ifdef _WIN32
inline void close_socket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
inline int poll_sockets(pollfd* entries, unsigned count, int timeout_ms)
{
    return ::WSAPoll(entries, count, timeout_ms);
}
inline bool pending_bytes(int fd, int* pending)
{
    u_long value = 0;
    if (::ioctlsocket(static_cast<SOCKET>(fd), FIONREAD, &value) != 0)
        return false;
    *pending = static_cast<int>(value);
    return true;
}
#else
inline void close_socket(int fd) { ::close(fd); }
inline int poll_sockets(pollfd* entries, unsigned count, int timeout_ms)
{
    return ::poll(entries, count, timeout_ms);
}
inline bool pending_bytes(int fd, int* pending) { return ::ioctl(fd, FIONREAD, pending) == 0; }
#endif

inline kivn::Socket_Address loopback(kivn::WORD port)
{
    kivn::Socket_Address address;
    address.set_address("127.0.0.1");
    address.set_port(port);
    return address;
}

// A port that was free on the loopback interface a moment ago.
inline kivn::WORD free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0).get_addr_in();
    socklen_t length = sizeof(address);
    kivn::WORD port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close_socket(fd);
    return port;
}

// Opens a listener on 127.0.0.1, retrying when a chosen port was taken in
// the meantime by another test.
inline bool open_loopback_listener(kivn::Socket_Listen& listener)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const kivn::WORD port = free_loopback_port();
        if (port && listener.open(loopback(port)))
            return true;
    }
    return false;
}

// A blocking client connected to 127.0.0.1:port.
inline kivn::Socket connect_loopback(kivn::WORD port)
{
    kivn::Socket client;
    if (!client.open_stream())
        return client;
    if (!client.connect(loopback(port)))
        client.close();
    return client;
}

// Owns a descriptor (or a Socket's handle) and closes it at scope end.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    explicit Fd(const kivn::Socket& socket)
        : fd_(socket.is_valid() ? static_cast<int>(socket.get_handle()) : -1) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    int get() const { return fd_; }
    unsigned handle() const { return static_cast<unsigned>(fd_); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close_socket(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

#ifdef _WIN32
// A connected stream pair: Windows has no socketpair, so a loopback
// connection stands in for it.
inline bool local_pair(Fd& a, Fd& b)
{
    kivn::Socket_Listen listener;
    if (!open_loopback_listener(listener))
        return false;
    kivn::Socket client = connect_loopback(listener.get_port());
    if (!client.is_valid())
        return false;
    a.reset(static_cast<int>(client.get_handle()));
    sockaddr_in from;
    int length = sizeof(from);
    const SOCKET accepted = ::accept(static_cast<SOCKET>(listener.get_socket().get_handle()),
                                     reinterpret_cast<sockaddr*>(&from), &length);
    if (accepted == INVALID_SOCKET)
        return false;
    b.reset(static_cast<int>(accepted));
    // Blocking, like both ends of a socketpair (accept hands on the
    // listener's non-blocking mode on Windows).
    u_long off = 0;
    ::ioctlsocket(accepted, FIONBIO, &off);
    return true;
}
#else
// A connected AF_UNIX stream pair: no network involved.
inline bool local_pair(Fd& a, Fd& b)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    a.reset(fds[0]);
    b.reset(fds[1]);
    return true;
}
#endif

inline bool wait_readable(int fd, int timeout_ms = 5000)
{
    pollfd entry = {};
    entry.fd = fd;
    entry.events = POLLIN;
    return poll_sockets(&entry, 1, timeout_ms) == 1;
}

// Waits until at least n bytes are queued for reading on fd.
inline bool wait_pending(int fd, int n)
{
    for (int round = 0; round < 500; ++round) {
        int pending = 0;
        if (pending_bytes(fd, &pending) && pending >= n)
            return true;
        wait_readable(fd, 10);
    }
    return false;
}

inline bool send_all(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Receives exactly n bytes (blocking with a time limit per wait).
inline std::string recv_exactly(int fd, std::size_t n)
{
    std::string out;
    char chunk[4096];
    while (out.size() < n) {
        if (!wait_readable(fd))
            break;
        const std::size_t want = n - out.size() < sizeof(chunk) ? n - out.size() : sizeof(chunk);
        const ssize_t got = ::recv(fd, chunk, want, 0);
        if (got <= 0)
            break;
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
}

#ifndef _WIN32
// Takes every descriptor the process may still open, until end() (or the
// destructor) gives them back. A high limit is first lowered to just above
// what is open, so that the shortage costs few descriptors; end() restores it.
class Descriptor_Shortage {
public:
    Descriptor_Shortage() { limit_known_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0; }
    ~Descriptor_Shortage() { end(); }
    Descriptor_Shortage(const Descriptor_Shortage&) = delete;
    Descriptor_Shortage& operator=(const Descriptor_Shortage&) = delete;

    // Duplicates fd until no descriptor is left; answers the errno that
    // stopped it (EMFILE when the shortage is real).
    int begin(int fd)
    {
        if (!limit_known_)
            return EINVAL;
        for (;;) {
            const int copy = ::dup(fd);
            if (copy < 0)
                return errno;
            held_.push_back(copy);
            if (held_.size() > 100000)
                return 0;
            if (copy >= 4096 && !lowered_) {
                rlimit low = saved_;
                low.rlim_cur = static_cast<rlim_t>(copy + 1);
                if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
                    return errno;
                lowered_ = true;
            }
        }
    }
    void end()
    {
        for (const int fd : held_)
            ::close(fd);
        held_.clear();
        if (lowered_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
        lowered_ = false;
    }

private:
    rlimit saved_;
    bool limit_known_ = false;
    bool lowered_ = false;
    std::vector<int> held_;
};
#endif

// A stream with no event work of its own: the plain stream calls, which
// answer "nothing now" with -100 as the stream buffer expects.
class Nonblocking_Stream : public kivn::Socket_Stream {
public:
    bool event_read() override { return true; }
    bool event_write() override { return true; }
    bool event_error() override { return true; }
};

} // namespace net_test

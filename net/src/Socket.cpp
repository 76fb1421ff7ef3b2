#include "KivnSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kivn {

namespace {

int fd_of(unsigned handle) { return static_cast<int>(handle); }

bool open_socket(unsigned* handle, int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    *handle = static_cast<unsigned>(fd);
    return true;
}

} // namespace

bool Socket::open_stream() { return open_socket(&handle_, SOCK_STREAM); }
bool Socket::open_datagram() { return open_socket(&handle_, SOCK_DGRAM); }

void Socket::close()
{
    if (!is_valid())
        return;
    ::close(fd_of(handle_));
    handle_ = invalid_handle;
}

bool Socket::set_nonblock()
{
    if (!is_valid())
        return false;
    int on = 1;
    return ::ioctl(fd_of(handle_), FIONBIO, &on) == 0;
}

bool Socket::set_reuse_address(bool on)
{
    if (!is_valid())
        return false;
    int value = on ? 1 : 0;
    return ::setsockopt(fd_of(handle_), SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0;
}

bool Socket::set_no_delay(bool on)
{
    if (!is_valid())
        return false;
    int value = on ? 1 : 0;
    return ::setsockopt(fd_of(handle_), IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0;
}

bool Socket::set_keep_alive(int idle_s, int interval_s, int count)
{
    if (!is_valid())
        return false;
    const int fd = fd_of(handle_);
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof(idle_s)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof(interval_s)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) == 0;
}

bool Socket::bind(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::bind(fd_of(handle_), &address.get_addr(), address.get_sizeof()) == 0;
}

bool Socket::connect(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::connect(fd_of(handle_), &address.get_addr(), address.get_sizeof()) == 0;
}

bool Socket::listen(int backlog)
{
    if (!is_valid())
        return false;
    return ::listen(fd_of(handle_), backlog) == 0;
}

Socket Socket::accept(Socket_Address* peer)
{
    if (!is_valid())
        return Socket();
    // Accepted sockets take over the listener's blocking mode, so a
    // non-blocking listener hands out non-blocking connections.
    int flags = SOCK_CLOEXEC;
    const int mode = ::fcntl(fd_of(handle_), F_GETFL);
    if (mode >= 0 && (mode & O_NONBLOCK))
        flags |= SOCK_NONBLOCK;
    sockaddr_in from;
    socklen_t length = sizeof(from);
    const int fd = ::accept4(fd_of(handle_), reinterpret_cast<sockaddr*>(&from), &length, flags);
    if (fd < 0)
        return Socket();
    if (peer)
        *peer = Socket_Address(from);
    return Socket(static_cast<unsigned>(fd));
}

unsigned Socket::available()
{
    if (!is_valid())
        return 0;
    int pending = 0;
    if (::ioctl(fd_of(handle_), FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<unsigned>(pending);
}

int Socket::get_error()
{
    if (!is_valid())
        return -1;
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd_of(handle_), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    return error;
}

} // namespace kivn

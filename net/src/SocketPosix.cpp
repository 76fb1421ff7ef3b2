// Socket on POSIX: opening with SOCK_CLOEXEC, close, FIONBIO and FIONREAD
// through ioctl, accept4 keeping the listener's blocking mode.
#include "KivnSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "SocketNative.h"

namespace kivn {

bool Socket::open_native(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    handle_ = static_cast<unsigned>(fd);
    return true;
}

void Socket::close()
{
    if (!is_valid())
        return;
    ::close(native_socket(handle_));
    handle_ = invalid_handle;
}

bool Socket::set_nonblock()
{
    if (!is_valid())
        return false;
    int on = 1;
    return ::ioctl(native_socket(handle_), FIONBIO, &on) == 0;
}

Socket Socket::accept(Socket_Address* peer)
{
    if (!is_valid())
        return Socket();
    // Accepted sockets take over the listener's blocking mode, so a
    // non-blocking listener hands out non-blocking connections.
    int flags = SOCK_CLOEXEC;
    const int mode = ::fcntl(native_socket(handle_), F_GETFL);
    if (mode >= 0 && (mode & O_NONBLOCK))
        flags |= SOCK_NONBLOCK;
    sockaddr_in from;
    socklen_t length = sizeof(from);
    const int fd = ::accept4(native_socket(handle_), reinterpret_cast<sockaddr*>(&from), &length, flags);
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
    if (::ioctl(native_socket(handle_), FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<unsigned>(pending);
}

// The idle time, the probe interval and the probe count, each its own option.
bool Socket::set_keep_alive(int idle_s, int interval_s, int count)
{
    if (!is_valid())
        return false;
    const int fd = native_socket(handle_);
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof(idle_s)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof(interval_s)) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count)) == 0;
}

int Socket::get_error()
{
    if (!is_valid())
        return -1;
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(native_socket(handle_), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return -1;
    return error;
}

int Socket::connect_begin(const Socket_Address& address)
{
    if (!set_nonblock())
        return -1;
    if (::connect(native_socket(handle_), &address.get_addr(), static_cast<socklen_t>(address.get_sizeof())) == 0)
        return 1;
    return errno == EINPROGRESS || errno == EINTR ? 0 : -1;
}

// A connect under way ends writable; its outcome is the pending error.
int Socket::connect_result()
{
    if (!is_valid())
        return -1;
    pollfd one{native_socket(handle_), POLLOUT, 0};
    const int ready = ::poll(&one, 1, 0);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;
    if (ready < 0)
        return -1;
    const int error = get_error();
    if (error != 0)
        return -1;
    return (one.revents & POLLOUT) ? 1 : -1;
}

} // namespace kivn

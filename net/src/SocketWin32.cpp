// Socket on Windows Sockets 2: the same thin wrappers as on Linux, with
// closesocket for close and ioctlsocket for FIONBIO and FIONREAD. Socket
// handles are kept in 32 bits, as the library's interface holds them;
// Windows hands out socket handles that fit.
#include "KivnSocket.h"

#include <mstcpip.h>

#include <cerrno>

namespace kivn {

namespace {

SOCKET socket_of(unsigned handle) { return static_cast<SOCKET>(handle); }

// A socket error as the errno value the library's interface gives.
int errno_of(int wsa_error)
{
    switch (wsa_error) {
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAENOTCONN: return ENOTCONN;
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    default: return wsa_error;
    }
}

bool open_socket(unsigned* handle, int type)
{
    // Not inherited by child processes (the hall starts the game).
    const SOCKET s = WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET || s >= static_cast<SOCKET>(Socket::invalid_handle)) {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return false;
    }
    *handle = static_cast<unsigned>(s);
    return true;
}

} // namespace

bool Socket::open_stream() { return open_socket(&handle_, SOCK_STREAM); }
bool Socket::open_datagram() { return open_socket(&handle_, SOCK_DGRAM); }

void Socket::close()
{
    if (!is_valid())
        return;
    ::closesocket(socket_of(handle_));
    handle_ = invalid_handle;
}

bool Socket::set_nonblock()
{
    if (!is_valid())
        return false;
    u_long on = 1;
    return ::ioctlsocket(socket_of(handle_), FIONBIO, &on) == 0;
}

bool Socket::set_reuse_address(bool on)
{
    if (!is_valid())
        return false;
    int value = on ? 1 : 0;
    return ::setsockopt(socket_of(handle_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&value),
                        sizeof(value)) == 0;
}

bool Socket::set_no_delay(bool on)
{
    if (!is_valid())
        return false;
    BOOL value = on ? TRUE : FALSE;
    return ::setsockopt(socket_of(handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value),
                        sizeof(value)) == 0;
}

// Windows takes the idle time and the probe interval in one control call;
// the probe count is the system's own (ten).
bool Socket::set_keep_alive(int idle_s, int interval_s, int /*count*/)
{
    if (!is_valid())
        return false;
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = static_cast<u_long>(idle_s) * 1000u;
    values.keepaliveinterval = static_cast<u_long>(interval_s) * 1000u;
    DWORD returned = 0;
    return ::WSAIoctl(socket_of(handle_), SIO_KEEPALIVE_VALS, &values, sizeof(values), nullptr, 0, &returned, nullptr,
                      nullptr) == 0;
}

bool Socket::bind(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::bind(socket_of(handle_), &address.get_addr(), static_cast<int>(address.get_sizeof())) == 0;
}

bool Socket::connect(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::connect(socket_of(handle_), &address.get_addr(), static_cast<int>(address.get_sizeof())) == 0;
}

bool Socket::listen(int backlog)
{
    if (!is_valid())
        return false;
    return ::listen(socket_of(handle_), backlog) == 0;
}

Socket Socket::accept(Socket_Address* peer)
{
    if (!is_valid())
        return Socket();
    // Winsock's accepted sockets take over the listener's non-blocking mode
    // by themselves.
    sockaddr_in from;
    int length = sizeof(from);
    const SOCKET s = ::accept(socket_of(handle_), reinterpret_cast<sockaddr*>(&from), &length);
    if (s == INVALID_SOCKET)
        return Socket();
    if (s >= static_cast<SOCKET>(invalid_handle)) {
        ::closesocket(s);
        return Socket();
    }
    if (peer)
        *peer = Socket_Address(from);
    return Socket(static_cast<unsigned>(s));
}

unsigned Socket::available()
{
    if (!is_valid())
        return 0;
    u_long pending = 0;
    if (::ioctlsocket(socket_of(handle_), FIONREAD, &pending) != 0)
        return 0;
    return static_cast<unsigned>(pending);
}

int Socket::get_error()
{
    if (!is_valid())
        return -1;
    int error = 0;
    int length = sizeof(error);
    if (::getsockopt(socket_of(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return -1;
    if (error == 0)
        return 0;
    // Winsock keeps the error until it is overwritten; it is cleared here
    // so that reading it means the same as on Linux.
    int none = 0;
    ::setsockopt(socket_of(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<const char*>(&none), sizeof(none));
    return errno_of(error);
}

} // namespace kivn

// Socket on Windows Sockets 2: opening without inheritance, closesocket for
// close, ioctlsocket for FIONBIO and FIONREAD, errors as errno values. Socket
// handles are kept in 32 bits, as the library's interface holds them;
// Windows hands out socket handles that fit.
#include "KivnSocket.h"

#include <mstcpip.h>

#include <cerrno>

#include "SocketNative.h"

namespace kivn {

namespace {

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

} // namespace

bool Socket::open_native(int type)
{
    // Not inherited by child processes (the hall starts the game).
    const SOCKET s = WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET || s >= static_cast<SOCKET>(Socket::invalid_handle)) {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return false;
    }
    handle_ = static_cast<unsigned>(s);
    return true;
}

void Socket::close()
{
    if (!is_valid())
        return;
    ::closesocket(native_socket(handle_));
    handle_ = invalid_handle;
}

bool Socket::set_nonblock()
{
    if (!is_valid())
        return false;
    u_long on = 1;
    return ::ioctlsocket(native_socket(handle_), FIONBIO, &on) == 0;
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
    return ::WSAIoctl(native_socket(handle_), SIO_KEEPALIVE_VALS, &values, sizeof(values), nullptr, 0, &returned, nullptr,
                      nullptr) == 0;
}

Socket Socket::accept(Socket_Address* peer)
{
    if (!is_valid())
        return Socket();
    // Winsock's accepted sockets take over the listener's non-blocking mode
    // by themselves.
    sockaddr_in from;
    int length = sizeof(from);
    const SOCKET s = ::accept(native_socket(handle_), reinterpret_cast<sockaddr*>(&from), &length);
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
    if (::ioctlsocket(native_socket(handle_), FIONREAD, &pending) != 0)
        return 0;
    return static_cast<unsigned>(pending);
}

int Socket::get_error()
{
    if (!is_valid())
        return -1;
    int error = 0;
    int length = sizeof(error);
    if (::getsockopt(native_socket(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return -1;
    if (error == 0)
        return 0;
    // Winsock keeps the error until it is overwritten; it is cleared here
    // so that reading it means the same as on Linux.
    int none = 0;
    ::setsockopt(native_socket(handle_), SOL_SOCKET, SO_ERROR, reinterpret_cast<const char*>(&none), sizeof(none));
    return errno_of(error);
}

int Socket::connect_begin(const Socket_Address& address)
{
    if (!set_nonblock())
        return -1;
    if (::connect(native_socket(handle_), &address.get_addr(), static_cast<int>(address.get_sizeof())) == 0)
        return 1;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

// Winsock tells a connect's end by select: writable when it is made, in the
// exception set when it failed.
int Socket::connect_result()
{
    if (!is_valid())
        return -1;
    fd_set write_set, error_set;
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    FD_SET(native_socket(handle_), &write_set);
    FD_SET(native_socket(handle_), &error_set);
    timeval now{0, 0};
    const int ready = ::select(0, nullptr, &write_set, &error_set, &now);
    if (ready == 0)
        return 0;
    if (ready < 0 || FD_ISSET(native_socket(handle_), &error_set))
        return -1;
    return FD_ISSET(native_socket(handle_), &write_set) ? 1 : -1;
}

} // namespace kivn

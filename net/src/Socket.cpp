// Socket: the calls that read the same on every system (options, bind,
// connect, listen); opening, closing, accepting and the byte count differ
// and live in SocketPosix.cpp and SocketWin32.cpp.
#include "KivnSocket.h"

#ifndef _WIN32
#include <netinet/tcp.h>
#endif

#include "SocketNative.h"

namespace kivn {

namespace {

// A boolean option as the int both systems read (Windows' BOOL is an int).
bool set_flag(unsigned handle, int level, int name, bool on)
{
    const int value = on ? 1 : 0;
    return ::setsockopt(native_socket(handle), level, name, reinterpret_cast<const char*>(&value),
                        sizeof(value)) == 0;
}

} // namespace

bool Socket::open_stream() { return open_native(SOCK_STREAM); }
bool Socket::open_datagram() { return open_native(SOCK_DGRAM); }

bool Socket::set_reuse_address(bool on)
{
    return is_valid() && set_flag(handle_, SOL_SOCKET, SO_REUSEADDR, on);
}

bool Socket::set_no_delay(bool on)
{
    return is_valid() && set_flag(handle_, IPPROTO_TCP, TCP_NODELAY, on);
}

bool Socket::bind(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::bind(native_socket(handle_), &address.get_addr(), static_cast<socklen_t>(address.get_sizeof())) == 0;
}

bool Socket::connect(const Socket_Address& address)
{
    if (!is_valid())
        return false;
    return ::connect(native_socket(handle_), &address.get_addr(), static_cast<socklen_t>(address.get_sizeof())) == 0;
}

bool Socket::listen(int backlog)
{
    if (!is_valid())
        return false;
    return ::listen(native_socket(handle_), backlog) == 0;
}

} // namespace kivn

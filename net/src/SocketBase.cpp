// KivnSocketBase: events that own a socket.
#include "KivnSocketBase.h"

#include "SocketLibrary.h"

#include <climits>

namespace kivn {

namespace {

int fd_of(const Socket& socket) { return static_cast<int>(socket.get_handle()); }

// One call moves at most INT_MAX bytes, so that its count fits the result.
size_t call_size(unsigned size) { return size > INT_MAX ? INT_MAX : size; }

// "Nothing now" on a non-blocking socket is not a failure: it is told
// apart as would_block, which the stream buffer waits out. A call cut
// short by a signal moved nothing and is reported the same way.
int stream_result(long long count)
{
    if (count >= 0)
        return static_cast<int>(count);
    return last_call_failure() == Call_Failure::would_block ? Socket_Stream::would_block : -1;
}

} // namespace

Socket_Base::~Socket_Base() { handle_.close(); }

void Socket_Base::set_socket(Socket socket)
{
    // An invalid socket only detaches: the handle may have been handed to
    // another owner a moment ago, and closing it here would pull it from
    // under that owner.
    if (socket.is_valid() && handle_.is_valid() && handle_.get_handle() != socket.get_handle())
        handle_.close();
    handle_ = socket;
}

bool Socket_Base::read_oob(char* byte)
{
    if (!handle_.is_valid() || !byte)
        return false;
    return ::recv(fd_of(handle_), byte, 1, MSG_OOB) == 1;
}

bool Socket_Base::write_oob(const char* byte)
{
    if (!handle_.is_valid() || !byte)
        return false;
    return ::send(fd_of(handle_), byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1;
}

// A poll that moves the stream's bytes is told before the socket goes,
// while the handle is still the stream's (it may still have bytes to send).
Socket_Stream::~Socket_Stream()
{
    if (route_)
        route_->leave();
}

void Socket_Stream::close()
{
    if (route_)
        route_->leave();
    handle_.close();
}

int Socket_Stream::read_stream(char* buffer, unsigned size)
{
    if (route_)
        return route_->receive(buffer, size);
    if (!handle_.is_valid())
        return -1;
    return stream_result(::recv(fd_of(handle_), buffer, call_size(size), 0));
}

int Socket_Stream::write_stream(const char* data, unsigned size)
{
    if (route_)
        return route_->send(data, size);
    if (!handle_.is_valid())
        return -1;
    // A peer that has gone must give an error, never a SIGPIPE.
    return stream_result(::send(fd_of(handle_), data, call_size(size), MSG_NOSIGNAL));
}

int Socket_Datagram::read_datagram(char* buffer, unsigned size, Socket_Address* from)
{
    if (!handle_.is_valid())
        return -1;
    if (!from)
        return static_cast<int>(::recv(fd_of(handle_), buffer, call_size(size), 0));
    sockaddr_in peer;
    socklen_t length = sizeof(peer);
    const ssize_t count = ::recvfrom(fd_of(handle_), buffer, call_size(size), 0,
                                     reinterpret_cast<sockaddr*>(&peer), &length);
    if (count >= 0)
        *from = Socket_Address(peer);
    return static_cast<int>(count);
}

int Socket_Datagram::write_datagram(const char* data, unsigned size, const Socket_Address* to)
{
    if (!handle_.is_valid())
        return -1;
    if (!to)
        return static_cast<int>(::send(fd_of(handle_), data, call_size(size), MSG_NOSIGNAL));
    return static_cast<int>(::sendto(fd_of(handle_), data, call_size(size), MSG_NOSIGNAL,
                                     &to->get_addr(), to->get_sizeof()));
}

} // namespace kivn

// The second peer: a libevent echo server written the way kivn's is, with
// plain event callbacks and recv/send on the socket (no bufferevents), so
// that both sides pay about two system calls a message. What a send does
// not take waits in the connection's own buffer for a write event.
#include "EchoServers.h"

#include <event2/event.h>
#include <event2/listener.h>

#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace {

struct Connection {
    evutil_socket_t fd = -1;
    event* readable = nullptr;
    event* writable = nullptr;
    std::vector<char> pending; // echo the socket has not taken yet
    std::size_t sent = 0;
};

void close_connection(Connection* c)
{
    event_free(c->readable);
    event_free(c->writable);
    evutil_closesocket(c->fd);
    delete c;
}

// Sends what waits; false when the connection failed.
bool flush(Connection* c)
{
    while (c->sent < c->pending.size()) {
        const ssize_t n = ::send(c->fd, c->pending.data() + c->sent, c->pending.size() - c->sent, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        c->sent += static_cast<std::size_t>(n);
    }
    c->pending.clear();
    c->sent = 0;
    return true;
}

void on_writable(evutil_socket_t, short, void* context)
{
    Connection* c = static_cast<Connection*>(context);
    if (!flush(c)) {
        close_connection(c);
        return;
    }
    if (c->pending.empty())
        event_del(c->writable);
}

void on_readable(evutil_socket_t fd, short, void* context)
{
    Connection* c = static_cast<Connection*>(context);
    char chunk[65536];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close_connection(c);
        return;
    }
    if (got < 0)
        return;
    const bool idle = c->pending.empty();
    c->pending.insert(c->pending.end(), chunk, chunk + got);
    if (!idle)
        return; // a write event is already waiting for room
    if (!flush(c)) {
        close_connection(c);
        return;
    }
    if (!c->pending.empty())
        event_add(c->writable, nullptr);
}

void on_accept(evconnlistener*, evutil_socket_t fd, sockaddr*, int, void* context)
{
    event_base* base = static_cast<event_base*>(context);
    evutil_make_socket_nonblocking(fd);
    Connection* c = new Connection;
    c->fd = fd;
    c->readable = event_new(base, fd, EV_READ | EV_PERSIST, on_readable, c);
    c->writable = event_new(base, fd, EV_WRITE | EV_PERSIST, on_writable, c);
    if (!c->readable || !c->writable || event_add(c->readable, nullptr) != 0)
        close_connection(c);
}

} // namespace

int run_libevent_plain_echo_server(std::uint16_t port, int ready_fd)
{
    return serve_libevent(port, ready_fd, on_accept);
}

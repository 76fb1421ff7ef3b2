// The peer: the classic libevent echo server on bufferevents (one event
// base, input buffer moved to the output buffer on every read).
#include "EchoServers.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/listener.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// Moves what a client sent from the input buffer of its bufferevent to the output buffer, which
// libevent then writes back. The accept callback sets up one bufferevent per connection, and that
// object owns the socket, so freeing it at end of stream or on an error closes the socket too. The
// base, the listener and the loop are set up separately, with the accept callback as a parameter,
// so that another server can bring its own connection handling.
void on_read(bufferevent* connection, void*)
{
    evbuffer_add_buffer(bufferevent_get_output(connection), bufferevent_get_input(connection));
}

void on_event(bufferevent* connection, short what, void*)
{
    if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR))
        bufferevent_free(connection);
}

void on_accept(evconnlistener*, evutil_socket_t fd, sockaddr*, int, void* context)
{
    event_base* base = static_cast<event_base*>(context);
    bufferevent* connection = bufferevent_socket_new(base, fd, BEV_OPT_CLOSE_ON_FREE);
    if (!connection) {
        // No bufferevent took the descriptor over, so it has to be closed by hand.
        evutil_closesocket(fd);
        return;
    }
    bufferevent_setcb(connection, on_read, nullptr, on_event, nullptr);
    bufferevent_enable(connection, EV_READ | EV_WRITE);
}

} // namespace

int serve_libevent(std::uint16_t port, int ready_fd, evconnlistener_cb on_accept)
{
    event_base* base = event_base_new();
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    evconnlistener* listener = base
        ? evconnlistener_new_bind(base, on_accept, base, LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE,
                                  50, reinterpret_cast<sockaddr*>(&local), sizeof(local))
        : nullptr;
    // Without a base the listener is null too, so one test covers both failures.
    const char answer = listener ? 'y' : 'n';
    if (::write(ready_fd, &answer, 1) != 1 || !listener)
        return 1;
    event_base_dispatch(base);
    evconnlistener_free(listener);
    event_base_free(base);
    return 0;
}

int run_libevent_echo_server(std::uint16_t port, int ready_fd) { return serve_libevent(port, ready_fd, on_accept); }

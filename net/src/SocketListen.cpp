#include "KivnSocketListen.h"

namespace kivn {

Socket_Listen::Socket_Listen() : incoming_(nullptr) {}

Socket_Listen::~Socket_Listen() { close(); }

bool Socket_Listen::open(WORD port)
{
    Socket_Address local;
    local.set_port(port);
    return open(local);
}

bool Socket_Listen::open(const Socket_Address& local)
{
    close();
    if (local.is_port_any())
        return false;
    Socket& socket = get_socket();
    if (!socket.open_stream())
        return false;
    if (!socket.set_nonblock() || !socket.set_reuse_address(true)) {
        socket.close();
        return false;
    }
    address_ = local;
    if (socket.bind(address_) && socket.listen(50))
        return true;
    socket.close();
    return false;
}

void Socket_Listen::close() { get_socket().close(); }

bool Socket_Listen::is_open() const { return get_socket().is_valid(); }

WORD Socket_Listen::get_port() const { return address_.get_port(); }

void Socket_Listen::slot_incoming(Incoming_Callback* callback) { incoming_ = callback; }

bool Socket_Listen::event_read()
{
    for (;;) {
        Socket_Address peer;
        Socket accepted = get_socket().accept(&peer);
        if (!accepted.is_valid())
            break;
        if (incoming_)
            (*incoming_)(accepted, peer);
        else
            accepted.close();
    }
    return true;
}

bool Socket_Listen::event_write() { return true; }
bool Socket_Listen::event_error() { return true; }

} // namespace kivn

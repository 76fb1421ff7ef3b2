// KivnSocketListen: a non-blocking listening TCP socket.
#include "KivnSocketListen.h"

#include "KivnLogger.h"
#include "SocketLibrary.h"

namespace kivn {

namespace {

// Connections shed in one read event at most: the rest wait for the next
// round, so a flood of connects cannot hold the loop here.
const unsigned shed_per_round = 256;

} // namespace

Socket_Listen::Socket_Listen() : incoming_(nullptr), reserve_(-1), shed_(0), out_of_descriptors_(false) {}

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
    if (socket.bind(address_) && socket.listen(backlog_)) {
        take_reserve();
        return true;
    }
    socket.close();
    return false;
}

void Socket_Listen::close()
{
    if (route_)
        route_->leave(); // clears route_
    get_socket().close();
    release_reserve_descriptor(reserve_);
    reserve_ = -1;
}

// One descriptor kept aside: when the process runs out, it is given up for
// a moment to accept and at once close a pending connection. Without that
// the connection would stay pending, the poll would report the listener
// readable again at once, and the loop would spin without end.
void Socket_Listen::take_reserve()
{
    if (reserve_ < 0)
        reserve_ = take_reserve_descriptor();
}

bool Socket_Listen::shed_one()
{
    if (reserve_ < 0)
        return false;
    release_reserve_descriptor(reserve_);
    reserve_ = -1;
    Socket doomed = get_socket().accept(nullptr);
    const bool got = doomed.is_valid();
    doomed.close();
    take_reserve();
    return got;
}

bool Socket_Listen::is_open() const { return get_socket().is_valid(); }

WORD Socket_Listen::get_port() const { return address_.get_port(); }

void Socket_Listen::slot_incoming(Incoming_Callback* callback) { incoming_ = callback; }

bool Socket_Listen::event_read()
{
    for (unsigned taken = 0; accept_limit_ == 0 || taken < accept_limit_; ++taken) {
        Socket_Address peer;
        Socket accepted = route_ ? route_->accept(&peer) : get_socket().accept(&peer);
        if (!accepted.is_valid()) {
            const Call_Failure why = last_call_failure();
            if (why == Call_Failure::gone_before_taken)
                continue; // that one went before it was taken; others may wait
            if (why == Call_Failure::out_of_descriptors) {
                // Out of descriptors: refuse what is pending, keep serving
                // the connections already held.
                if (!out_of_descriptors_)
                    log_error("Socket_Listen: out of file descriptors on port %u; refusing new "
                              "connections until some are free", get_port());
                out_of_descriptors_ = true;
                for (unsigned n = 0; n < shed_per_round && shed_one(); ++n)
                    ++shed_;
            }
            break;
        }
        out_of_descriptors_ = false;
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

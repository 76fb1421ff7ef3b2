// KivnSocket: a plain socket handle. It does not own what it holds: copying
// copies the handle and destruction leaves it open. Every operation is one
// socket call answering bool (false on an invalid handle) or passing the
// call's count through.
#pragma once

#include "KivnSocketAddress.h"

namespace kivn {

/// A plain socket handle (not owned): open, bind, listen, accept, connect and options, each one
/// socket call.
class Socket {
public:
    static constexpr unsigned invalid_handle = ~0u;

    Socket() : handle_(invalid_handle) {}
    explicit Socket(unsigned handle) : handle_(handle) {}

    bool is_valid() const { return handle_ != invalid_handle; }
    unsigned get_handle() const { return handle_; }
    void set_handle(unsigned handle) { handle_ = handle; }
    void clear() { handle_ = invalid_handle; } // forgets without closing

    bool open_stream();   // TCP over IPv4
    bool open_datagram(); // UDP over IPv4
    void close();

    bool set_nonblock();
    bool set_reuse_address(bool on);
    // Small writes go out at once instead of waiting for the peer to
    // acknowledge the last one (Nagle's rule, which meets the peer's
    // delayed acknowledgement and holds a reply up to tens of
    // milliseconds): for request and answer traffic such as a game's.
    bool set_no_delay(bool on);
    // TCP keep-alive: after idle_s seconds without traffic the system
    // probes the peer every interval_s seconds and gives the connection up
    // after count unanswered probes, so a peer that vanished without a word
    // is noticed in about a minute instead of hours.
    bool set_keep_alive(int idle_s, int interval_s, int count);
    bool bind(const Socket_Address& address);
    bool connect(const Socket_Address& address);
    // A connect that never waits (the socket is made non-blocking): 1 when
    // it is connected already, 0 while it is under way (ask
    // connect_result()), -1 when it failed at once (get_error() says why).
    int connect_begin(const Socket_Address& address);
    // How a connect under way stands, without waiting: 1 connected, 0 still
    // under way, -1 failed (refused, unreachable, timed out by the system).
    int connect_result();
    bool listen(int backlog);
    // The next pending connection (invalid when there is none). The new
    // socket is non-blocking when this one is; it is not inherited by child
    // processes. The peer's address is written when a pointer is given.
    Socket accept(Socket_Address* peer);
    unsigned available(); // bytes waiting to be read, 0 when unknown
    // The socket's pending error (SO_ERROR), which reading also clears: 0
    // when there is none, the errno value otherwise (ECONNREFUSED for a
    // non-blocking connect that was refused), -1 when it cannot be asked.
    int get_error();

private:
    // Opens a new IPv4 socket of the type (not inherited by child processes).
    bool open_native(int type);

    unsigned handle_;
};

} // namespace kivn

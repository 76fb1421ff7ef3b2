// KivnSocketListen: a non-blocking listening TCP socket. When the poll
// reports it readable it accepts every pending connection and hands each one
// to the incoming callback, which takes the new socket over. When the
// process is out of descriptors (EMFILE, ENFILE) pending connections are
// accepted through a reserve descriptor and closed at once, so the loop
// never spins on a listener it cannot serve; the held connections go on.
//
// A poll that accepts connections itself (io_uring's multishot accept)
// gives the listener an accept route: while one is set, the accept loop
// takes its connections from it instead of calling accept(). The shedding
// still runs on the listener's own accept() calls, so a poll whose accepts
// fail for want of descriptors only has to say so.
#pragma once

#include "KivnFunction.h"
#include "KivnSocketBase.h"

namespace kivn {

typedef kive::function_base2<void, Socket, Socket_Address&> Incoming_Callback;

/// Where a listener's connections come from when a poll accepts them
/// itself: the same answers as Socket::accept, an invalid socket with the
/// reason in errno (EAGAIN nothing now, EMFILE or ENFILE out of descriptors).
class Accept_Route {
public:
    virtual Socket accept(Socket_Address* peer) = 0;
    // The listener is closing or going away: the poll lets go of it.
    virtual void leave() = 0;

protected:
    ~Accept_Route() {}
};

/// A non-blocking listening TCP socket: when readable it accepts every waiting connection and hands
/// each to the incoming callback.
class Socket_Listen : public Socket_Base {
public:
    Socket_Listen();
    ~Socket_Listen() override;

    // Listens on every local address at the given port (0 is refused).
    bool open(WORD port);
    // Listens on the given local address only (its port must not be 0).
    bool open(const Socket_Address& local);
    // The kernel's queue of connections not yet accepted (50 unless set
    // before open), and how many connections one readable event accepts at
    // most (0: all that wait): a bounded accept leaves the rest for the next
    // round, so a burst of connections cannot hold up the connections
    // already served.
    void set_backlog(int backlog) { backlog_ = backlog > 0 ? backlog : 50; }
    void set_accept_limit(unsigned limit) { accept_limit_ = limit; }
    void close();
    bool is_open() const;
    WORD get_port() const;

    // The callback is borrowed, not owned. Without one, accepted
    // connections are closed at once rather than leaked.
    void slot_incoming(Incoming_Callback* callback);

    bool event_read() override;  // the accept loop; true
    bool event_write() override; // true
    bool event_error() override; // true

    // Connections closed unserved for want of descriptors.
    unsigned long long shed() const { return shed_; }

    // Set and cleared by a poll that accepts for the listener.
    void set_accept_route(Accept_Route* route) { route_ = route; }
    Accept_Route* get_accept_route() const { return route_; }

private:
    void take_reserve();
    bool shed_one();

    Socket_Address address_;
    Incoming_Callback* incoming_;
    int reserve_; // the descriptor given up when there is none left
    unsigned long long shed_;
    bool out_of_descriptors_; // said so once per shortage
    int backlog_ = 50;
    unsigned accept_limit_ = 0;
    Accept_Route* route_ = nullptr;
};

} // namespace kivn

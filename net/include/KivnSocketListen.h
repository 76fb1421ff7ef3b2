// KivnSocketListen: a non-blocking listening TCP socket. When the poll
// reports it readable it accepts every pending connection and hands each one
// to the incoming callback, which takes the new socket over. When the
// process is out of descriptors (EMFILE, ENFILE) pending connections are
// accepted through a reserve descriptor and closed at once, so the loop
// never spins on a listener it cannot serve; the held connections go on.
#pragma once

#include "KivnFunction.h"
#include "KivnSocketBase.h"

namespace kivn {

typedef kive::function_base2<void, Socket, Socket_Address&> Incoming_Callback;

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

};

} // namespace kivn

// KivnSocketBase: events that own a socket. Socket_Base closes its socket
// when destroyed; Socket_Stream adds the stream calls the buffered stream
// uses, Socket_Datagram the datagram calls.
#pragma once

#include "KivnEvent.h"

namespace kivn {

/// An event that owns its socket and closes it when destroyed.
class Socket_Base : public Event {
public:
    Socket_Base() {}
    // A copy is a fresh event: it must not share (and later close) the
    // original's socket, so it starts with no socket and no id.
    Socket_Base(const Socket_Base&) : Event() {}
    Socket_Base& operator=(const Socket_Base&) { return *this; }
    ~Socket_Base() override;

    Socket& get_socket() { return handle_; }
    const Socket& get_socket() const { return handle_; }
    // Takes over a handle. A different valid socket replaces (and closes)
    // the one held before; an invalid one only detaches, leaving the old
    // handle open, so a socket can be handed from one base to another:
    // b.set_socket(a.get_socket()); a.set_socket(Socket());
    void set_socket(Socket socket);

    bool read_oob(char* byte);        // exactly one out-of-band byte
    bool write_oob(const char* byte); // sends one
};

/// A socket event for a TCP stream: read and write calls a buffered stream builds on.
class Socket_Stream : public Socket_Base {
public:
    // What read_stream and write_stream answer when a non-blocking socket
    // has nothing to give or no room now; the stream buffer waits it out.
    static constexpr int would_block = -100;

    virtual void close();
    // recv and send with the counts passed through: bytes moved, 0 for a
    // closed connection, would_block when a non-blocking socket cannot move
    // anything now, -1 for an error (a refused or failed connect included).
    virtual int read_stream(char* buffer, unsigned size);
    virtual int write_stream(const char* data, unsigned size);
};

/// A socket event for UDP datagrams: send and receive with the peer's address.
class Socket_Datagram : public Socket_Base {
public:
    // recvfrom filling the address, or recv when the pointer is null.
    int read_datagram(char* buffer, unsigned size, Socket_Address* from);
    // sendto the address, or send when the pointer is null.
    int write_datagram(const char* data, unsigned size, const Socket_Address* to);
};

} // namespace kivn

// KivnSocketBase: events that own a socket. Socket_Base closes its socket
// when destroyed; Socket_Stream adds the stream calls the buffered stream
// uses, Socket_Datagram the datagram calls.
//
// A poll that moves a stream's bytes itself (io_uring receives into buffers
// of its own and sends from a queue of its own) gives the stream a route:
// while one is set, read_stream, write_stream and available go through it
// instead of the socket calls. The route stays while the stream is out of
// every set for a while (bytes received stay readable); closing or
// destroying the stream ends it.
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

/// Where a stream's bytes go when a poll moves them itself: the same
/// answers as the socket calls (count, 0 closed, -100 nothing now, -1 failed).
class Stream_Route {
public:
    virtual int receive(char* buffer, unsigned size) = 0;
    virtual int send(const char* data, unsigned size) = 0;
    virtual unsigned pending() = 0; // bytes that a receive would give now
    // The stream is closing or going away: the poll lets go of it.
    virtual void leave() = 0;

protected:
    ~Stream_Route() {}
};

/// A socket event for a TCP stream: read and write calls a buffered stream builds on.
class Socket_Stream : public Socket_Base {
public:
    // What read_stream and write_stream answer when a non-blocking socket
    // has nothing to give or no room now; the stream buffer waits it out.
    static constexpr int would_block = -100;

    Socket_Stream() {}
    // A copy is a fresh stream, on no poll's route.
    Socket_Stream(const Socket_Stream& other) : Socket_Base(other) {}
    Socket_Stream& operator=(const Socket_Stream&) { return *this; }
    ~Socket_Stream() override;

    virtual void close();
    // recv and send with the counts passed through: bytes moved, 0 for a
    // closed connection, would_block when a non-blocking socket cannot move
    // anything now, -1 for an error (a refused or failed connect included).
    virtual int read_stream(char* buffer, unsigned size);
    virtual int write_stream(const char* data, unsigned size);

    // Bytes waiting to be read: the route's, else the socket's (FIONREAD).
    unsigned available() { return route_ ? route_->pending() : handle_.available(); }

    // Set and cleared by the poll that moves the stream's bytes.
    void set_route(Stream_Route* route) { route_ = route; }
    Stream_Route* get_route() const { return route_; }

private:
    Stream_Route* route_ = nullptr;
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

// The kivn echo server: a poll (select, epoll or io_uring back end),
// Socket_Listen and one Socket_Stream_Buffer per connection that fills and
// flushes straight back. A connection the poll cannot watch is closed at once.
#include "EchoServers.h"

#include "KivnPollEpoll.h"
#include "KivnPollSelect.h"
#include "KivnPollUring.h"
#include "KivnSocketListen.h"
#include "KivnSocketStreamBuffer.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Echoes each connection's bytes back to it, with the poll type as a template parameter so that
// the same server code runs on all three back ends. The listener passes a new socket to the server
// object, which gives it an id, wraps it in a connection and has the poll watch it for reading.
// Read events then fill and flush the connection's buffer, and write events carry on when a flush
// left bytes behind. The ready byte has to go out before the loop starts, since the loop runs
// until SIGTERM.
const int max_events = 16384;

// Written by the signal handler and read by the loop, hence a volatile sig_atomic_t, which a
// handler may set without the loop seeing a half-written value.
volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

template <class P>
class Echo_Server;

// The plain stream calls already tell "nothing now" (-100) from a failure.
template <class P>
class Echo_Connection : public kivn::Socket_Stream {
public:
    Echo_Connection(Echo_Server<P>& server, kivn::Socket socket, unsigned id);

    bool event_read() override;
    bool event_write() override;
    bool event_error() override { return true; }

private:
    Echo_Server<P>& server_;
    kivn::Socket_Stream_Buffer buffer_;
};

template <class P>
class Echo_Server : public kive::function_base2<void, kivn::Socket, kivn::Socket_Address&> {
public:
    typedef Echo_Connection<P> Connection;

    Echo_Server() : poll(max_events), connections_(max_events, nullptr)
    {
        // Pushed from high to low so that the back of the vector hands out 1 first, then 2, up to
        // 16383.
        for (unsigned id = max_events - 1; id >= 1; --id)
            free_ids_.push_back(id);
    }

    void operator()(kivn::Socket socket, kivn::Socket_Address&) override
    {
        if (free_ids_.empty()) {
            socket.close();
            return;
        }
        const unsigned id = free_ids_.back();
        free_ids_.pop_back();
        connections_[id] = new Connection(*this, socket, id);
        // The connection is already in the table here, so a refusal can go through drop, which
        // also gives the id back.
        if (!poll.insert_read(connections_[id])) {
            ++refused;
            drop(connections_[id]);
        }
    }

    void drop(Connection* connection)
    {
        // The id is read first because the connection is gone by the end. It goes on top of the
        // free list, so the next accepted socket reuses it.
        const unsigned id = connection->get_event_id();
        poll.remove_read(connection);
        poll.remove_write(connection);
        connections_[id] = nullptr;
        free_ids_.push_back(id);
        delete connection; // the poll has nulled it: safe during dispatch
    }

    P poll;
    long long reads = 0;   // read callbacks of connections
    long long refused = 0; // connections the poll could not watch

private:
    std::vector<Connection*> connections_;
    std::vector<unsigned> free_ids_;
};

template <class P>
Echo_Connection<P>::Echo_Connection(Echo_Server<P>& server, kivn::Socket socket, unsigned id)
    : server_(server), buffer_(this, 4096, 4096, 1u << 20)
{
    set_socket(socket);
    set_event_id(id);
}

// False means that drop has deleted this object, so nothing after that call may touch a member.
template <class P>
bool Echo_Connection<P>::event_read()
{
    ++server_.reads;
    if (static_cast<int>(buffer_.fill()) < 0) {
        server_.drop(this);
        return false;
    }
    if (buffer_.is_empty())
        return true;
    if (static_cast<int>(buffer_.flush()) < 0) {
        server_.drop(this);
        return false;
    }
    if (!buffer_.is_empty())
        server_.poll.insert_write(this); // the rest goes when the socket has room
    return true;
}

template <class P>
bool Echo_Connection<P>::event_write()
{
    if (static_cast<int>(buffer_.flush()) < 0) {
        server_.drop(this);
        return false;
    }
    // Write interest lasts only while bytes wait: a socket with room would otherwise keep
    // reporting itself writable with nothing to send.
    if (buffer_.is_empty())
        server_.poll.remove_write(this);
    return true;
}

bool ready(kivn::Poll_Select&) { return true; }
bool ready(kivn::Poll_Epoll& poll) { return poll.is_ready(); }
bool ready(kivn::Poll_Uring& poll)
{
    // Only the first case makes the server give up. Without provided buffers it still runs, and
    // the line is just a note.
    if (!poll.is_ready())
        std::printf("  kivn uring server: %s\n", poll.refusal().c_str());
    else if (!poll.moves_stream_bytes())
        std::printf("  kivn uring server: no provided buffers here, streams are watched for readiness\n");
    std::fflush(stdout);
    return poll.is_ready();
}

template <class P>
int run_echo_server(std::uint16_t port, int ready_fd, const char* name)
{
    Echo_Server<P> server;
    if (!ready(server.poll)) {
        const char refused = 'n';
        // The result is 1 when the 'n' went out and 2 when even that write failed.
        const bool told = ::write(ready_fd, &refused, 1) == 1;
        return told ? 1 : 2;
    }
    kivn::Socket_Listen listener;
    kivn::Socket_Address local;
    local.create("127.0.0.1", port);
    const bool listening = listener.open(local);
    const char answer = listening ? 'y' : 'n';
    if (::write(ready_fd, &answer, 1) != 1 || !listening)
        return 1;
    listener.slot_incoming(&server);
    // The constructor keeps 0 off the free list, so no connection can share the listener's id.
    listener.set_event_id(0);
    server.poll.insert_read(&listener);
    // Neither select() nor epoll_wait() is restarted after a signal, so a
    // stop request ends the blocking wait and the loop sees the flag at once.
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigaction(SIGTERM, &action, nullptr);
    long long rounds = 0;
    while (!stop_requested) {
        server.poll.perform(true, 0, 0);
        ++rounds;
    }
    // The average is read callbacks over rounds: 3000 reads in 100 rounds print 30.0. With no
    // rounds it prints 0.0 instead of dividing by zero.
    std::printf("  kivn %s server: %lld rounds, %.1f ready connections per round", name, rounds,
                rounds ? static_cast<double>(server.reads) / rounds : 0.0);
    if (server.refused)
        std::printf(", %lld connections refused (past the descriptor limit)", server.refused);
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int run_kivn_select_echo_server(std::uint16_t port, int ready_fd)
{
    return run_echo_server<kivn::Poll_Select>(port, ready_fd, "select");
}

int run_kivn_epoll_echo_server(std::uint16_t port, int ready_fd)
{
    return run_echo_server<kivn::Poll_Epoll>(port, ready_fd, "epoll");
}

int run_kivn_uring_echo_server(std::uint16_t port, int ready_fd)
{
    return run_echo_server<kivn::Poll_Uring>(port, ready_fd, "uring");
}

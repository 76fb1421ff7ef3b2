// The kivn echo server: Poll_Select, Socket_Listen and one
// Socket_Stream_Buffer per connection that fills and flushes straight back.
#include "EchoServers.h"

#include "KivnPollSelect.h"
#include "KivnSocketListen.h"
#include "KivnSocketStreamBuffer.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

const int max_events = 2048;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

class Echo_Server;

// Maps the would-block condition to -100 so that the stream buffer can tell
// "nothing now" from a failure.
class Echo_Connection : public kivn::Socket_Stream {
public:
    Echo_Connection(Echo_Server& server, kivn::Socket socket, unsigned id);

    bool event_read() override;
    bool event_write() override;
    bool event_error() override { return true; }

    int read_stream(char* buffer, unsigned size) override
    {
        const int n = Socket_Stream::read_stream(buffer, size);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -100 : n;
    }
    int write_stream(const char* data, unsigned size) override
    {
        const int n = Socket_Stream::write_stream(data, size);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -100 : n;
    }

private:
    Echo_Server& server_;
    kivn::Socket_Stream_Buffer buffer_;
};

class Echo_Server : public kive::function_base2<void, kivn::Socket, kivn::Socket_Address&> {
public:
    Echo_Server() : poll(max_events), connections_(max_events, nullptr)
    {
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
        connections_[id] = new Echo_Connection(*this, socket, id);
        poll.insert_read(connections_[id]);
    }

    void drop(Echo_Connection* connection)
    {
        const unsigned id = connection->get_event_id();
        poll.remove_read(connection);
        poll.remove_write(connection);
        connections_[id] = nullptr;
        free_ids_.push_back(id);
        delete connection; // the poll has nulled it: safe during dispatch
    }

    kivn::Poll_Select poll;
    long long reads = 0; // read callbacks of connections

private:
    std::vector<Echo_Connection*> connections_;
    std::vector<unsigned> free_ids_;
};

Echo_Connection::Echo_Connection(Echo_Server& server, kivn::Socket socket, unsigned id)
    : server_(server), buffer_(this, 4096, 4096, 1u << 20)
{
    set_socket(socket);
    set_event_id(id);
}

bool Echo_Connection::event_read()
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

bool Echo_Connection::event_write()
{
    if (static_cast<int>(buffer_.flush()) < 0) {
        server_.drop(this);
        return false;
    }
    if (buffer_.is_empty())
        server_.poll.remove_write(this);
    return true;
}

} // namespace

int run_kivn_echo_server(std::uint16_t port, int ready_fd)
{
    Echo_Server server;
    kivn::Socket_Listen listener;
    kivn::Socket_Address local;
    local.create("127.0.0.1", port);
    const bool listening = listener.open(local);
    const char answer = listening ? 'y' : 'n';
    if (::write(ready_fd, &answer, 1) != 1 || !listening)
        return 1;
    listener.slot_incoming(&server);
    listener.set_event_id(0);
    server.poll.insert_read(&listener);
    // select() is never restarted after a signal, so a stop request ends
    // the blocking wait and the loop sees the flag at once.
    struct sigaction action = {};
    action.sa_handler = request_stop;
    sigaction(SIGTERM, &action, nullptr);
    long long rounds = 0;
    while (!stop_requested) {
        server.poll.perform(true, 0, 0);
        ++rounds;
    }
    std::printf("  kivn server: %lld select rounds, %.1f ready connections per round\n", rounds,
                rounds ? static_cast<double>(server.reads) / rounds : 0.0);
    std::fflush(stdout);
    return 0;
}

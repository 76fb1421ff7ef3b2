// echo: a kivn echo server and its client in one program. The server listens
// on a loopback port, accepts through Socket_Listen's callback and sends every
// byte back through a Socket_Stream_Buffer; the client sends a few lines and
// checks that each comes back whole. One Poll_Select drives both ends.
#include <KivnPollSelect.h>
#include <KivnSocketListen.h>
#include <KivnSocketStreamBuffer.h>
#include <KivnVersion.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// The stream buffer tells "nothing now" (would_block) apart from a failure.
class Nonblocking_Stream : public kivn::Socket_Stream {
public:
    int read_stream(char* buffer, unsigned size) override { return mapped(Socket_Stream::read_stream(buffer, size)); }
    int write_stream(const char* data, unsigned size) override { return mapped(Socket_Stream::write_stream(data, size)); }
    bool event_write() override { return true; }
    bool event_error() override { return true; }

private:
    static int mapped(int n)
    {
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kivn::Socket_Stream_Buffer::would_block : n;
    }
};

// The server's end of one connection: what arrives is flushed straight back.
class Echo_Connection : public Nonblocking_Stream {
public:
    Echo_Connection(kivn::Poll_Select& poll, kivn::Socket socket) : poll_(poll), buffer_(this, 4096, 4096, 1u << 20)
    {
        set_socket(socket);
        set_event_id(1);
    }
    bool event_read() override
    {
        if (static_cast<int>(buffer_.fill()) < 0 || static_cast<int>(buffer_.flush()) < 0) {
            poll_.remove_read(this); // the peer left
            close();
            return false;
        }
        return true;
    }

private:
    kivn::Poll_Select& poll_;
    kivn::Socket_Stream_Buffer buffer_;
};

// Called by the listener for every accepted socket (one client here).
class Echo_Server : public kivn::Incoming_Callback {
public:
    explicit Echo_Server(kivn::Poll_Select& poll) : poll_(poll) {}
    void operator()(kivn::Socket socket, kivn::Socket_Address&) override
    {
        socket.set_nonblock(); // fill() reads until the socket has nothing more
        connection_ = std::make_unique<Echo_Connection>(poll_, socket);
        poll_.insert_read(connection_.get());
    }

private:
    kivn::Poll_Select& poll_;
    std::unique_ptr<Echo_Connection> connection_;
};

// The client's end: collects what comes back.
class Echo_Client : public Nonblocking_Stream {
public:
    bool event_read() override
    {
        char bytes[512];
        const int n = read_stream(bytes, sizeof bytes);
        if (n > 0)
            received.append(bytes, static_cast<std::size_t>(n));
        return true;
    }
    std::string received;
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("echo: kivn %s (commit %s)\n", kivn::version(), kivn::build_commit());
        return 0;
    }
    kivn::Poll_Select poll(8);
    kivn::Socket_Listen listener;
    kivn::Socket_Address local;
    for (kivn::WORD port = 47800; port < 47900 && !listener.is_open(); ++port)
        if (local.create("127.0.0.1", port))
            listener.open(local);
    if (!listener.is_open())
        return std::fprintf(stderr, "echo: no free loopback port\n"), 1;
    Echo_Server server(poll);
    listener.slot_incoming(&server);
    listener.set_event_id(0);
    poll.insert_read(&listener);

    kivn::Socket socket;
    if (!socket.open_stream() || !socket.connect(local) || !socket.set_nonblock())
        return std::fprintf(stderr, "echo: cannot connect\n"), 1;
    Echo_Client client;
    client.set_socket(socket);
    client.set_event_id(2);
    poll.insert_read(&client);

    int echoed = 0;
    for (int i = 0; i < 5; ++i) {
        const std::string line = "hello kivn " + std::to_string(i) + "\n";
        client.received.clear();
        client.write_stream(line.data(), static_cast<unsigned>(line.size()));
        for (int round = 0; round < 50 && client.received.size() < line.size(); ++round)
            poll.perform(true, 0, 100000); // up to 0.1 s per round
        std::printf("port %u: sent %s -> echoed %s", listener.get_port(), line.c_str(), client.received.c_str());
        echoed += client.received == line;
    }
    poll.remove_read(&client);
    client.close();
    std::printf("%d of 5 lines echoed\n", echoed);
    return echoed == 5 ? 0 : 1;
}

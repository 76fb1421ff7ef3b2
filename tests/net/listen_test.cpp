// Socket_Listen: opening, refusals and accepting every pending connection, on
// loopback.
#include "KivnPollSelect.h"
#include "KivnSocketListen.h"
#include "KivnSocketStreamBuffer.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using kivn::Poll_Select;
using kivn::Socket;
using kivn::Socket_Address;
using kivn::Socket_Listen;
using net_test::Fd;

namespace {

// Collects what the listener hands over.
struct Collector : kive::function_base2<void, Socket, Socket_Address&> {
    void operator()(Socket socket, Socket_Address& peer) override
    {
        sockets.push_back(socket);
        peers.push_back(peer);
        if (on_incoming)
            on_incoming();
    }
    ~Collector() override
    {
        for (Socket& s : sockets)
            s.close();
    }
    std::vector<Socket> sockets;
    std::vector<Socket_Address> peers;
    std::function<void()> on_incoming;
};

TEST(SocketListen, OpenRefusesPortZero)
{
    Socket_Listen listener;
    EXPECT_FALSE(listener.is_open());
    EXPECT_FALSE(listener.open(0));
    EXPECT_FALSE(listener.open(net_test::loopback(0)));
    EXPECT_FALSE(listener.is_open());
}

TEST(SocketListen, OpensClosesAndReopens)
{
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    EXPECT_TRUE(listener.is_open());
    const kivn::WORD port = listener.get_port();
    EXPECT_NE(0, port);
    listener.close();
    EXPECT_FALSE(listener.is_open());
    EXPECT_TRUE(listener.open(net_test::loopback(port))); // address reuse allows it
    EXPECT_EQ(port, listener.get_port());
}

TEST(SocketListen, APortInUseIsRefusedAndLeavesNoSocket)
{
    Socket_Listen first, second;
    ASSERT_TRUE(net_test::open_loopback_listener(first));
    EXPECT_FALSE(second.open(net_test::loopback(first.get_port())));
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(Socket::invalid_handle, second.get_handle());
}

TEST(SocketListen, AcceptsEveryPendingConnection)
{
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Collector incoming;
    listener.slot_incoming(&incoming);
    listener.set_event_id(0);
    Poll_Select poll(4);
    ASSERT_TRUE(poll.insert_read(&listener));

    std::vector<std::unique_ptr<Fd>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back(new Fd(net_test::connect_loopback(listener.get_port())));
        ASSERT_GE(clients.back()->get(), 0);
    }
    for (int round = 0; round < 100 && incoming.sockets.size() < 3; ++round)
        poll.perform(false, 0, 50000);
    ASSERT_EQ(3u, incoming.sockets.size());
    for (const Socket_Address& peer : incoming.peers)
        EXPECT_EQ("127.0.0.1", peer.get_address());
    // Nothing further pending: another read event accepts nothing.
    EXPECT_TRUE(listener.event_read());
    EXPECT_EQ(3u, incoming.sockets.size());
    EXPECT_TRUE(listener.event_write());
    EXPECT_TRUE(listener.event_error());
}

// A bounded accept takes that many connections per readable event and
// leaves the rest waiting in the kernel's queue for the next one.
TEST(SocketListen, AnAcceptLimitTakesThatManyPerEventAndLeavesTheRest)
{
    Socket_Listen listener;
    listener.set_backlog(16);
    listener.set_accept_limit(2);
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Collector incoming;
    listener.slot_incoming(&incoming);
    std::vector<std::unique_ptr<Fd>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.emplace_back(new Fd(net_test::connect_loopback(listener.get_port())));
        ASSERT_GE(clients.back()->get(), 0);
    }
    Poll_Select poll(4);
    listener.set_event_id(0);
    ASSERT_TRUE(poll.insert_read(&listener));
    // Wait until the kernel has them all queued, then read event by event.
    for (int round = 0; round < 100 && incoming.sockets.empty(); ++round)
        poll.perform(false, 0, 50000);
    ASSERT_EQ(2u, incoming.sockets.size());
    EXPECT_TRUE(listener.event_read());
    EXPECT_EQ(4u, incoming.sockets.size());
    for (int round = 0; round < 100 && incoming.sockets.size() < 5; ++round)
        poll.perform(false, 0, 50000);
    EXPECT_EQ(5u, incoming.sockets.size());
}

TEST(SocketListen, WithoutACallbackConnectionsAreClosed)
{
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Fd client(net_test::connect_loopback(listener.get_port()));
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    EXPECT_TRUE(listener.event_read());
    ASSERT_TRUE(net_test::wait_readable(client.get()));
    char byte;
    EXPECT_EQ(0, ::recv(client.get(), &byte, 1, 0)); // the peer closed
}

TEST(SocketListen, ACallbackClosingTheListenerEndsTheLoop)
{
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Collector incoming;
    incoming.on_incoming = [&] { listener.close(); };
    listener.slot_incoming(&incoming);
    Fd a(net_test::connect_loopback(listener.get_port()));
    Fd b(net_test::connect_loopback(listener.get_port()));
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    EXPECT_TRUE(listener.event_read());
    EXPECT_EQ(1u, incoming.sockets.size());
    EXPECT_FALSE(listener.is_open());
}

// Out of descriptors, the listener refuses what is pending instead of
// leaving it queued (which would make the poll report it ready for ever),
// and serves again once descriptors are free.
TEST(SocketListen, OutOfDescriptorsShedsPendingConnectionsAndRecovers)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no descriptor limit to lower (RLIMIT_NOFILE); Winsock keeps no reserve";
#elif defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own to check a call's
    // dynamic type; with no descriptor left it reports a fault that is not
    // there (UBSan's vptr check on event_read). The plain build runs it.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#else
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Collector incoming;
    listener.slot_incoming(&incoming);
    // The clients are made before the shortage: they need descriptors too.
    std::vector<std::unique_ptr<Fd>> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back(new Fd(net_test::connect_loopback(listener.get_port())));

    // The capture needs a file of its own: opened before the shortage.
    testing::internal::CaptureStderr();
    net_test::Descriptor_Shortage shortage;
    const int hog_error = shortage.begin(clients[0]->get() >= 0 ? clients[0]->get() : 0);
    const bool pending = net_test::wait_readable(static_cast<int>(listener.get_handle()));
    const bool answered = listener.event_read();
    const bool still_pending = net_test::wait_readable(static_cast<int>(listener.get_handle()), 50);
    shortage.end();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(EMFILE, hog_error);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(answered);
    EXPECT_NE(std::string::npos, said.find("out of file descriptors")) << said;
    EXPECT_TRUE(incoming.sockets.empty());
    EXPECT_EQ(3u, listener.shed());
    // Nothing is left pending: the listener is not ready again.
    EXPECT_FALSE(still_pending);
    for (auto& client : clients) {
        char byte;
        ASSERT_TRUE(net_test::wait_readable(client->get()));
        EXPECT_LE(::recv(client->get(), &byte, 1, 0), 0); // closed by the server
    }

    Fd late(net_test::connect_loopback(listener.get_port()));
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    EXPECT_TRUE(listener.event_read());
    EXPECT_EQ(1u, incoming.sockets.size());
#endif
}

// An echo server on the poll: every connection fills its buffer and flushes
// it straight back.
class Echo_Server : public kive::function_base2<void, Socket, Socket_Address&> {
public:
    explicit Echo_Server(Poll_Select& poll) : poll_(poll) {}

    class Connection : public net_test::Nonblocking_Stream {
    public:
        Connection(Echo_Server& server, Socket socket, unsigned id)
            : server_(server), buffer_(this, 16, 16, 1 << 16)
        {
            set_socket(socket);
            set_event_id(id);
        }
        bool event_read() override
        {
            const int got = static_cast<int>(buffer_.fill());
            if (got < 0) {
                server_.closed_codes.push_back(got);
                server_.drop(this);
                return false;
            }
            buffer_.flush();
            return true;
        }

    private:
        Echo_Server& server_;
        kivn::Socket_Stream_Buffer buffer_;
    };

    void operator()(Socket socket, Socket_Address&) override
    {
        const unsigned id = next_id_++;
        connections_.emplace_back(new Connection(*this, socket, id));
        poll_.insert_read(connections_.back().get());
    }

    void drop(Connection* connection)
    {
        poll_.remove_read(connection);
        connection->close();
    }

    std::size_t count() const { return connections_.size(); }
    std::vector<int> closed_codes;

private:
    Poll_Select& poll_;
    unsigned next_id_ = 1;
    std::vector<std::unique_ptr<Connection>> connections_;
};

TEST(SocketListen, EchoesSeveralStreamsThroughStreamBuffers)
{
    Poll_Select poll(16);
    Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Echo_Server server(poll);
    listener.slot_incoming(&server);
    listener.set_event_id(0);
    ASSERT_TRUE(poll.insert_read(&listener));

    const int clients = 4;
    std::vector<std::unique_ptr<Fd>> fds;
    for (int i = 0; i < clients; ++i)
        fds.emplace_back(new Fd(net_test::connect_loopback(listener.get_port())));
    for (int round = 0; round < 100 && server.count() < clients; ++round)
        poll.perform(false, 0, 50000);
    ASSERT_EQ(static_cast<std::size_t>(clients), server.count());

    // Messages larger than the buffers' initial size make them grow and wrap.
    for (int turn = 0; turn < 3; ++turn) {
        std::vector<std::string> sent;
        for (int i = 0; i < clients; ++i) {
            sent.push_back(std::string(10 + 37 * i + turn, static_cast<char>('a' + i)) + "|" + std::to_string(turn));
            ASSERT_TRUE(net_test::send_all(fds[i]->get(), sent.back()));
        }
        for (int i = 0; i < clients; ++i) {
            std::string echoed;
            for (int round = 0; round < 200 && echoed.size() < sent[i].size(); ++round) {
                poll.perform(false, 0, 10000);
                char chunk[512];
                if (!net_test::wait_readable(fds[i]->get(), 0))
                    continue;
                const ssize_t n = ::recv(fds[i]->get(), chunk, sizeof(chunk), 0);
                if (n > 0)
                    echoed.append(chunk, static_cast<std::size_t>(n));
            }
            EXPECT_EQ(sent[i], echoed);
        }
    }

    // A client going away is seen as a closed connection (shape one: -3).
    fds[2]->reset();
    for (int round = 0; round < 100 && server.closed_codes.empty(); ++round)
        poll.perform(false, 0, 50000);
    EXPECT_EQ(std::vector<int>({-3}), server.closed_codes);
}

} // namespace

// Streams on every poll back end: an echo server (a listener and one
// Socket_Stream_Buffer per connection, filled and flushed straight back)
// run by perform against plain blocking clients on their own thread. The
// io_uring back end moves a stream's bytes itself (provided buffers, a send
// queue of its own), so these cases check that a stream's owner sees the
// same on all three: every byte back in order at any size and with many
// connections at once, a peer's close seen as a closed stream, and a last
// reply written just before the stream leaves the poll still delivered.
// The io_uring back end also accepts for the listener itself (multishot
// accept), so the listener's cases check the same there: every connection
// handed over with its peer, the accept limit kept, a closed listener
// refusing at once, and a shortage of descriptors shed and recovered from.
#include "KivnSocketListen.h"
#include "KivnSocketStreamBuffer.h"

#include "net_test_util.h"
#include "poll_back_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kivn::Socket;
using kivn::Socket_Address;
using net_test::Fd;

namespace {

template <class P>
class Echo_Server;

template <class P>
class Echo_Connection : public kivn::Socket_Stream {
public:
    Echo_Connection(Echo_Server<P>& server, Socket socket, unsigned id)
        : server_(server), buffer_(this, 4096, 4096, 1u << 23)
    {
        set_socket(socket);
        set_event_id(id);
    }
    bool event_read() override
    {
        if (on_read && on_read(*this))
            return true;
        const int got = static_cast<int>(buffer_.fill());
        if (got < 0) {
            closed = true;
            return false;
        }
        return echo();
    }
    bool event_write() override { return echo(); }
    bool event_error() override { return true; }

    // Sends what is held; the rest waits for room.
    bool echo()
    {
        if (static_cast<int>(buffer_.flush()) < 0) {
            closed = true;
            return false;
        }
        if (buffer_.is_empty())
            server_.poll.remove_write(this);
        else
            server_.poll.insert_write(this);
        return true;
    }
    kivn::Socket_Stream_Buffer& buffer() { return buffer_; }

    bool closed = false;
    // Runs first on every read (before anything is read); replaces the
    // echo when it answers true.
    std::function<bool(Echo_Connection&)> on_read;

private:
    Echo_Server<P>& server_;
    kivn::Socket_Stream_Buffer buffer_;
};

template <class P>
class Echo_Server : public kive::function_base2<void, Socket, Socket_Address&> {
public:
    typedef Echo_Connection<P> Connection;

    explicit Echo_Server(int max = 512) : poll(max)
    {
        ok = net_test::open_loopback_listener(listener);
        listener.slot_incoming(this);
        listener.set_event_id(0);
        ok = ok && poll.insert_read(&listener);
    }
    ~Echo_Server() override
    {
        for (auto& c : connections)
            if (c)
                leave(*c);
        poll.remove_read(&listener);
    }

    void operator()(Socket socket, Socket_Address& peer) override
    {
        peers.push_back(peer);
        socket.set_nonblock();
        const unsigned id = static_cast<unsigned>(connections.size()) + 1;
        connections.emplace_back(new Connection(*this, socket, id));
        if (on_connection)
            on_connection(*connections.back());
        poll.insert_read(connections.back().get());
    }

    void leave(Connection& c)
    {
        poll.remove_read(&c);
        poll.remove_write(&c);
    }

    // Runs rounds until done() or ten seconds have gone; closed streams are
    // taken out after each round, as a server does.
    bool run_until(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            poll.perform(false, 0, 10000);
            for (auto& c : connections)
                if (c && c->closed) {
                    leave(*c);
                    c.reset();
                    ++closed_streams;
                }
        }
        return true;
    }

    P poll;
    kivn::Socket_Listen listener;
    bool ok = false;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<Socket_Address> peers; // as the listener handed them over
    int closed_streams = 0;
    std::function<void(Connection&)> on_connection;
};

std::string pattern(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

template <class P>
class PollStream : public testing::Test {
protected:
    void SetUp() override
    {
        net_test::skip_unless_usable<P>();
        ASSERT_TRUE(server.ok);
    }
    Echo_Server<P> server;
};
TYPED_TEST_SUITE(PollStream, net_test::Poll_Back_Ends, net_test::Poll_Back_End_Names);

TYPED_TEST(PollStream, EchoesEveryByteInOrderAtAnySize)
{
    // One byte, a message, past one receive buffer, past the socket's
    // usual window, past the poll's own send queue.
    const std::size_t sizes[] = {1, 128, 2049, 70000, 600000};
    Fd client(net_test::connect_loopback(this->server.listener.get_port()));
    ASSERT_GE(client.get(), 0);
    std::atomic<int> matched(0), done(0);
    std::thread peer([&] {
        unsigned seed = 0;
        for (const std::size_t n : sizes) {
            const std::string sent = pattern(n, seed++);
            if (!net_test::send_all(client.get(), sent))
                break;
            if (net_test::recv_exactly(client.get(), n) == sent)
                ++matched;
        }
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_EQ(5, matched.load());
}

TYPED_TEST(PollStream, ManyConnectionsAtOnceEachGetTheirOwnBytes)
{
    // Fewer than the listen queue holds (50), so that no connect waits for
    // a SYN to be sent again.
    const int count = 40;
    std::vector<Fd> clients;
    std::atomic<int> matched(0), done(0);
    std::thread peers([&] {
        for (int i = 0; i < count; ++i)
            clients.emplace_back(net_test::connect_loopback(this->server.listener.get_port()));
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < count; ++i)
                net_test::send_all(clients[i].get(), pattern(300, static_cast<unsigned>(i + round)));
            for (int i = 0; i < count; ++i)
                if (net_test::recv_exactly(clients[i].get(), 300) == pattern(300, static_cast<unsigned>(i + round)))
                    ++matched;
        }
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peers.join();
    EXPECT_EQ(3 * count, matched.load());
}

TYPED_TEST(PollStream, MoreBytesInFlightThanThePollHasBuffersAllGetThrough)
{
    // A poll of 64 ids has 64 receive buffers of 1 KiB on io_uring; forty
    // connections with 3,000 bytes each in flight need about twice that, so
    // receives run out and must be asked again until everything is through.
    Echo_Server<TypeParam> small(64);
    ASSERT_TRUE(small.ok);
    const int count = 40;
    std::vector<Fd> clients;
    std::atomic<int> matched(0), done(0);
    std::thread peers([&] {
        for (int i = 0; i < count; ++i)
            clients.emplace_back(net_test::connect_loopback(small.listener.get_port()));
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < count; ++i)
                net_test::send_all(clients[i].get(), pattern(3000, static_cast<unsigned>(i + round)));
            for (int i = 0; i < count; ++i)
                if (net_test::recv_exactly(clients[i].get(), 3000) == pattern(3000, static_cast<unsigned>(i + round)))
                    ++matched;
        }
        done = 1;
    });
    EXPECT_TRUE(small.run_until([&] { return done.load() != 0; }));
    peers.join();
    EXPECT_EQ(2 * count, matched.load());
}

TYPED_TEST(PollStream, AStreamHeldOutOfThePollLosesNothingAndGoesOnWhenBack)
{
    // The first read takes the stream out of the poll without reading, as
    // a server holding back a flooding peer does; bytes keep coming while
    // it is out. Back in, it echoes every one of them.
    bool held = false;
    Echo_Connection<TypeParam>* holding = nullptr;
    this->server.on_connection = [&](Echo_Connection<TypeParam>& c) {
        c.on_read = [&](Echo_Connection<TypeParam>& self) {
            if (held)
                return false; // echo as usual
            held = true;
            holding = &self;
            this->server.poll.remove_read(&self);
            return true;
        };
    };
    Fd client(net_test::connect_loopback(this->server.listener.get_port()));
    ASSERT_GE(client.get(), 0);
    const std::string first = pattern(1500, 1), second = pattern(4000, 2);
    ASSERT_TRUE(net_test::send_all(client.get(), first));
    ASSERT_TRUE(this->server.run_until([&] { return held; }));
    ASSERT_TRUE(net_test::send_all(client.get(), second));
    int rounds = 0;
    this->server.run_until([&] { return ++rounds > 5; });
    ASSERT_TRUE(this->server.poll.insert_read(holding));
    std::atomic<int> done(0);
    std::string got;
    std::thread peer([&] {
        got = net_test::recv_exactly(client.get(), first.size() + second.size());
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_TRUE(got == first + second) << got.size() << " of " << first.size() + second.size() << " bytes came back";
}

TYPED_TEST(PollStream, APeersCloseIsSeenAsAClosedStream)
{
    Fd client(net_test::connect_loopback(this->server.listener.get_port()));
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(net_test::send_all(client.get(), "bye"));
    ASSERT_TRUE(this->server.run_until([&] { return this->server.connections.size() == 1; }));
    client.reset();
    EXPECT_TRUE(this->server.run_until([&] { return this->server.closed_streams == 1; }));
}

TYPED_TEST(PollStream, ALastReplyWrittenJustBeforeLeavingStillArrives)
{
    // On "go" the stream writes its reply, leaves the poll and closes its
    // socket at once, as a server hanging up after a goodbye does.
    const std::string reply = pattern(100000, 3);
    bool routed_while_registered = false, routed_after = true;
    this->server.on_connection = [&](Echo_Connection<TypeParam>& c) {
        c.on_read = [&](Echo_Connection<TypeParam>& self) {
            routed_while_registered = self.get_route() != nullptr;
            self.buffer().cleanup();
            self.buffer().write(reply.data(), static_cast<unsigned>(reply.size()));
            self.buffer().flush();
            this->server.leave(self);
            self.close();
            routed_after = self.get_route() != nullptr;
            return true;
        };
    };
    Fd client(net_test::connect_loopback(this->server.listener.get_port()));
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(net_test::send_all(client.get(), "go"));
    std::atomic<int> done(0);
    std::string got;
    std::thread peer([&] {
        got = net_test::recv_exactly(client.get(), reply.size());
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_TRUE(got == reply) << got.size() << " of " << reply.size() << " bytes arrived";
    EXPECT_FALSE(routed_after); // closed, the stream has let go of the poll
#ifndef _WIN32
    if (kivn::Poll_Uring* uring = dynamic_cast<kivn::Poll_Uring*>(&this->server.poll)) {
        EXPECT_EQ(uring->moves_stream_bytes(), routed_while_registered);
    }
#endif
}

TYPED_TEST(PollStream, LeavingThePollAndClosingEndsTheConnectionAtOnce)
{
    // No round runs after the close: whatever the poll had asked of the
    // kernel for this socket must not keep it open.
    Fd client(net_test::connect_loopback(this->server.listener.get_port()));
    ASSERT_GE(client.get(), 0);
    ASSERT_TRUE(this->server.run_until([&] { return this->server.connections.size() == 1; }));
    int rounds = 0;
    this->server.run_until([&] { return ++rounds > 3; }); // its watches are in the kernel now
    Echo_Connection<TypeParam>& c = *this->server.connections[0];
    this->server.leave(c);
    c.close();
    ASSERT_TRUE(net_test::wait_readable(client.get(), 2000)) << "the peer never saw the close";
    char byte;
    EXPECT_EQ(0, ::recv(client.get(), &byte, 1, 0));

    // The same for a listener: closed, it takes no more connections.
    const kivn::WORD port = this->server.listener.get_port();
    this->server.poll.remove_read(&this->server.listener);
    this->server.listener.close();
    Socket late = net_test::connect_loopback(port);
    EXPECT_FALSE(late.is_valid());
    late.close();
}

// Whether the poll accepts for its listeners itself (io_uring's multishot
// accept, on the kernels that also give provided buffers).
template <class P>
bool accepts_itself(P& poll)
{
#ifndef _WIN32
    if (kivn::Poll_Uring* uring = dynamic_cast<kivn::Poll_Uring*>(&poll))
        return uring->moves_stream_bytes();
#endif
    (void)poll;
    return false;
}

TYPED_TEST(PollStream, TheListenerHandsOverEveryConnectionWithItsPeerAndKeepsItsLimit)
{
    kivn::Socket_Listen& listener = this->server.listener;
    listener.set_accept_limit(2);
    const int count = 5;
    std::vector<Fd> clients;
    std::vector<kivn::WORD> local_ports;
    for (int i = 0; i < count; ++i) {
        clients.emplace_back(net_test::connect_loopback(listener.get_port()));
        sockaddr_in local = {};
        socklen_t length = sizeof(local);
        ASSERT_EQ(0, ::getsockname(clients.back().get(), reinterpret_cast<sockaddr*>(&local), &length));
        local_ports.push_back(ntohs(local.sin_port));
    }
    std::size_t most_in_a_round = 0, before = 0;
    EXPECT_TRUE(this->server.run_until([&] {
        most_in_a_round = std::max(most_in_a_round, this->server.connections.size() - before);
        before = this->server.connections.size();
        return before == static_cast<std::size_t>(count);
    }));
    EXPECT_LE(most_in_a_round, 2u);
    std::vector<kivn::WORD> peer_ports;
    for (Socket_Address& peer : this->server.peers) {
        EXPECT_EQ("127.0.0.1", peer.get_address());
        peer_ports.push_back(peer.get_port());
    }
    std::sort(peer_ports.begin(), peer_ports.end());
    std::sort(local_ports.begin(), local_ports.end());
    EXPECT_EQ(local_ports, peer_ports);
    // The connections it handed over are served.
    ASSERT_TRUE(net_test::send_all(clients[3].get(), "ping"));
    std::string echoed;
    std::atomic<int> done(0);
    std::thread peer([&] {
        echoed = net_test::recv_exactly(clients[3].get(), 4);
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_EQ("ping", echoed);
    EXPECT_EQ(accepts_itself(this->server.poll), listener.get_accept_route() != nullptr);
    listener.close();
    EXPECT_EQ(nullptr, listener.get_accept_route()); // closed, it has let go of the poll
}

// Closed while still registered (taken out of the poll only afterwards, or
// never), the listener refuses connections at once, with no round between.
TYPED_TEST(PollStream, AListenerClosedBeforeLeavingThePollRefusesAtOnce)
{
    int rounds = 0;
    this->server.run_until([&] { return ++rounds > 3; }); // its accept is in the kernel now
    const kivn::WORD port = this->server.listener.get_port();
    this->server.listener.close();
    Socket late = net_test::connect_loopback(port);
    EXPECT_FALSE(late.is_valid());
    late.close();
    this->server.poll.remove_read(&this->server.listener);
}

// Out of descriptors, the listener on the poll sheds what is pending (with
// accept calls of its own, whoever accepts for it otherwise) and serves
// again once descriptors are free.
TYPED_TEST(PollStream, OutOfDescriptorsTheListenerShedsAndServesAgain)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no descriptor limit to lower (RLIMIT_NOFILE); Winsock keeps no reserve";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#else
    kivn::Socket_Listen& listener = this->server.listener;
    std::vector<Fd> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back(net_test::connect_loopback(listener.get_port()));
    testing::internal::CaptureStderr(); // the shortage is logged; the capture needs its file first
    net_test::Descriptor_Shortage shortage;
    const int why = shortage.begin(clients[0].get());
    const bool shed_all = this->server.run_until([&] { return listener.shed() >= 3; });
    shortage.end();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(EMFILE, why);
    EXPECT_TRUE(shed_all) << listener.shed() << " shed";
    EXPECT_TRUE(this->server.connections.empty());
    for (Fd& client : clients) {
        char byte;
        ASSERT_TRUE(net_test::wait_readable(client.get()));
        EXPECT_LE(::recv(client.get(), &byte, 1, 0), 0); // closed by the server
    }

    Fd late(net_test::connect_loopback(listener.get_port()));
    ASSERT_TRUE(net_test::send_all(late.get(), "back"));
    std::string echoed;
    std::atomic<int> done(0);
    std::thread peer([&] {
        echoed = net_test::recv_exactly(late.get(), 4);
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_EQ("back", echoed);
    EXPECT_EQ(1u, this->server.connections.size());
#endif
}

// More connections waiting at once than the poll accepts ahead of a
// listener that takes a few a round: all are handed over in the end, a few
// a round, and served, and the listener takes connections after them.
TYPED_TEST(PollStream, AFloodOfConnectionsIsHandedOverAFewARoundToTheLast)
{
    kivn::Socket_Listen& listener = this->server.listener;
    this->server.poll.remove_read(&listener);
    listener.set_backlog(400); // every connect completes before the first round
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    ASSERT_TRUE(this->server.poll.insert_read(&listener));
    listener.set_accept_limit(16);
    const std::size_t count = 300;
    std::vector<Fd> clients;
    for (std::size_t i = 0; i < count; ++i) {
        clients.emplace_back(net_test::connect_loopback(listener.get_port()));
        ASSERT_GE(clients.back().get(), 0);
    }
    std::size_t most_in_a_round = 0, before = 0;
    EXPECT_TRUE(this->server.run_until([&] {
        most_in_a_round = std::max(most_in_a_round, this->server.connections.size() - before);
        before = this->server.connections.size();
        return before == count;
    })) << this->server.connections.size()
        << " of " << count << " handed over";
    EXPECT_LE(most_in_a_round, 16u);
    // One more, after the flood: accepting has gone on.
    clients.emplace_back(net_test::connect_loopback(listener.get_port()));
    EXPECT_TRUE(this->server.run_until([&] { return this->server.connections.size() == count + 1; }));
    ASSERT_TRUE(net_test::send_all(clients.back().get(), "last"));
    std::string echoed;
    std::atomic<int> done(0);
    std::thread peer([&] {
        echoed = net_test::recv_exactly(clients.back().get(), 4);
        done = 1;
    });
    EXPECT_TRUE(this->server.run_until([&] { return done.load() != 0; }));
    peer.join();
    EXPECT_EQ("last", echoed);
}

} // namespace

// Socket: a plain handle value, refusals on an invalid one, and real calls on
// loopback.
#include "KivnSocket.h"
#include "KivnSocketBase.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#endif

#include <cerrno>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kivn::Socket;
using kivn::Socket_Address;
using net_test::Fd;
using net_test::loopback;

namespace {

#ifdef _WIN32
bool is_open_fd(int fd)
{
    int type = 0;
    int length = sizeof(type);
    return ::getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}
#else
bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
#endif

class Plain_Base : public kivn::Socket_Base {
public:
    bool event_read() override { return true; }
    bool event_write() override { return true; }
    bool event_error() override { return true; }
};

TEST(Socket, InvalidSocketRefusesEveryCall)
{
    Socket socket;
    EXPECT_FALSE(socket.is_valid());
    EXPECT_EQ(Socket::invalid_handle, socket.get_handle());
    EXPECT_FALSE(socket.bind(loopback(1)));
    EXPECT_FALSE(socket.connect(loopback(1)));
    EXPECT_FALSE(socket.listen(5));
    EXPECT_FALSE(socket.set_nonblock());
    EXPECT_FALSE(socket.set_reuse_address(true));
    EXPECT_FALSE(socket.set_no_delay(true));
    EXPECT_FALSE(socket.accept(nullptr).is_valid());
    EXPECT_EQ(0u, socket.available());
    socket.close(); // nothing to close
    EXPECT_FALSE(socket.is_valid());
}

TEST(Socket, IsAPlainValueThatNeverCloses)
{
    Socket socket;
    ASSERT_TRUE(socket.open_stream());
    Fd guard(socket);
    {
        Socket copy = socket;
        EXPECT_EQ(socket.get_handle(), copy.get_handle());
    }
    EXPECT_TRUE(is_open_fd(guard.get()));
    Socket other = socket;
    other.clear(); // forgets without closing
    EXPECT_FALSE(other.is_valid());
    EXPECT_TRUE(is_open_fd(guard.get()));
}

TEST(Socket, CloseClosesAndForgets)
{
    Socket socket;
    ASSERT_TRUE(socket.open_datagram());
    const int fd = static_cast<int>(socket.get_handle());
    socket.close();
    EXPECT_FALSE(socket.is_valid());
    EXPECT_FALSE(is_open_fd(fd));
}

TEST(Socket, NonBlockingListenerHasNothingToAccept)
{
    Socket listener;
    ASSERT_TRUE(listener.open_stream());
    Fd guard(listener);
    ASSERT_TRUE(listener.set_reuse_address(true));
    ASSERT_TRUE(listener.set_nonblock());
    ASSERT_TRUE(listener.bind(loopback(0)));
    ASSERT_TRUE(listener.listen(5));
    Socket_Address peer;
    EXPECT_FALSE(listener.accept(&peer).is_valid());
}

TEST(Socket, ConnectAcceptAndCountPendingBytes)
{
    Socket listener;
    ASSERT_TRUE(listener.open_stream());
    Fd listener_guard(listener);
    ASSERT_TRUE(listener.bind(loopback(0)));
    ASSERT_TRUE(listener.listen(5));
    ASSERT_TRUE(listener.set_nonblock());
    sockaddr_in bound = {};
    socklen_t length = sizeof(bound);
    ASSERT_EQ(0, ::getsockname(listener_guard.get(), reinterpret_cast<sockaddr*>(&bound), &length));
    const kivn::WORD port = Socket_Address(bound).get_port();

    Socket client = net_test::connect_loopback(port);
    ASSERT_TRUE(client.is_valid());
    Fd client_guard(client);

    ASSERT_TRUE(net_test::wait_readable(listener_guard.get()));
    Socket_Address peer;
    Socket accepted = listener.accept(&peer);
    ASSERT_TRUE(accepted.is_valid());
    Fd accepted_guard(accepted);
    EXPECT_EQ("127.0.0.1", peer.get_address());
    EXPECT_NE(0, peer.get_port());
    // Taken over from the non-blocking listener (Windows cannot be asked).
#ifndef _WIN32
    EXPECT_TRUE(::fcntl(accepted_guard.get(), F_GETFL) & O_NONBLOCK);
#endif

    ASSERT_TRUE(net_test::send_all(client_guard.get(), "hello"));
    ASSERT_TRUE(net_test::wait_pending(accepted_guard.get(), 5));
    EXPECT_EQ(5u, accepted.available());

    // Nagle's rule off and on again.
    int no_delay = 0;
    length = sizeof(no_delay);
    ASSERT_TRUE(accepted.set_no_delay(true));
    ASSERT_EQ(0, ::getsockopt(accepted_guard.get(), IPPROTO_TCP, TCP_NODELAY,
                              reinterpret_cast<char*>(&no_delay), &length));
    EXPECT_NE(0, no_delay & 0xFF);
    ASSERT_TRUE(accepted.set_no_delay(false));
    no_delay = -1;
    length = sizeof(no_delay);
    ASSERT_EQ(0, ::getsockopt(accepted_guard.get(), IPPROTO_TCP, TCP_NODELAY,
                              reinterpret_cast<char*>(&no_delay), &length));
    // Winsock writes a single byte of the option; the rest keeps its -1.
    EXPECT_EQ(0, no_delay & 0xFF);
}

TEST(SocketBase, OwnsItsSocketAndCopiesStartFresh)
{
    Socket raw;
    ASSERT_TRUE(raw.open_stream());
    const int fd = static_cast<int>(raw.get_handle());
    {
        Plain_Base base;
        base.set_socket(raw);
        base.set_event_id(3);
        EXPECT_EQ(raw.get_handle(), base.get_handle());
        EXPECT_EQ(raw.get_handle(), base.get_socket().get_handle());

        Plain_Base copy(base);
        EXPECT_FALSE(copy.get_socket().is_valid());
        EXPECT_EQ(kivn::Event::invalid_id, copy.get_event_id());

        Plain_Base assigned;
        assigned.set_event_id(7);
        assigned = base; // changes nothing
        EXPECT_FALSE(assigned.get_socket().is_valid());
        EXPECT_EQ(7u, assigned.get_event_id());
        EXPECT_TRUE(is_open_fd(fd));
    }
    EXPECT_FALSE(is_open_fd(fd)); // closed by its owner only
}

TEST(SocketBase, TakingOverANewSocketClosesTheOldOne)
{
    Socket first, second;
    ASSERT_TRUE(first.open_stream());
    ASSERT_TRUE(second.open_stream());
    const int first_fd = static_cast<int>(first.get_handle());
    Plain_Base base;
    base.set_socket(first);
    base.set_socket(first); // the same handle again: kept
    EXPECT_TRUE(is_open_fd(first_fd));
    base.set_socket(second);
    EXPECT_FALSE(is_open_fd(first_fd));
}

TEST(SocketBase, ASocketHandedToAnotherBaseStaysOpenWhenTheGiverDetaches)
{
    Socket raw;
    ASSERT_TRUE(raw.open_stream());
    const int fd = static_cast<int>(raw.get_handle());
    Plain_Base taker;
    {
        Plain_Base giver;
        giver.set_socket(raw);
        taker.set_socket(giver.get_socket());
        giver.set_socket(Socket()); // detach: must not close the taker's socket
        EXPECT_FALSE(giver.get_socket().is_valid());
        EXPECT_TRUE(is_open_fd(fd));
    } // the giver's end closes nothing either
    EXPECT_TRUE(is_open_fd(fd));
    EXPECT_EQ(static_cast<unsigned>(fd), taker.get_handle());
}

TEST(SocketStream, NothingNowIsWouldBlockAndRealErrorsStayErrors)
{
    Fd mine, peer;
    ASSERT_TRUE(net_test::local_pair(mine, peer));
    net_test::Nonblocking_Stream stream;
    stream.set_socket(Socket(mine.handle()));
    ASSERT_TRUE(stream.get_socket().set_nonblock());
    char buffer[64];
    EXPECT_EQ(kivn::Socket_Stream::would_block, stream.read_stream(buffer, sizeof buffer));
    // Fill the socket until it takes no more: that is would-block as well.
    const std::string chunk(65536, 'x');
    int sent = 0;
    for (int round = 0; round < 1000 && sent >= 0; ++round)
        sent = stream.write_stream(chunk.data(), static_cast<unsigned>(chunk.size()));
    EXPECT_EQ(kivn::Socket_Stream::would_block, sent);
    peer.reset();
    // The peer's end: readable bytes are gone with it, a write now fails.
    int result = 0;
    for (int round = 0; round < 100 && result != -1; ++round)
        result = stream.write_stream("y", 1);
    EXPECT_EQ(-1, result);
    stream.get_socket().clear(); // mine closes it
}

TEST(SocketStream, ARefusedNonBlockingConnectIsAFailureAndItsErrorCanBeRead)
{
    const kivn::WORD port = net_test::free_loopback_port(); // nobody listens there
    ASSERT_NE(0, port);
    net_test::Nonblocking_Stream stream;
    ASSERT_TRUE(stream.get_socket().open_stream());
    ASSERT_TRUE(stream.get_socket().set_nonblock());
    EXPECT_EQ(0, stream.get_socket().get_error());
    if (stream.get_socket().connect(loopback(port)))
        GTEST_SKIP() << "something listens on the free port";
    // The attempt ends (writable) with the refusal as the pending error.
    pollfd entry = {};
    entry.fd = static_cast<int>(stream.get_handle());
    entry.events = POLLOUT;
    ASSERT_EQ(1, net_test::poll_sockets(&entry, 1, 5000));
    // The stream calls report the refusal as a failure, never as "later".
    char byte = 0;
#ifdef _WIN32
    // Wine answers a read on the refused socket with 0 (the end of the
    // stream): a failure to the caller as well, told apart from "later".
    EXPECT_GE(0, stream.read_stream(&byte, 1));
#else
    EXPECT_EQ(-1, stream.read_stream(&byte, 1));
#endif
    EXPECT_EQ(-1, stream.write_stream("x", 1));
    EXPECT_EQ(-1, Socket().get_error());
}

TEST(SocketStream, SoErrorReportsTheRefusalBeforeAnyCall)
{
    const kivn::WORD port = net_test::free_loopback_port();
    ASSERT_NE(0, port);
    Socket socket;
    ASSERT_TRUE(socket.open_stream());
    Fd guard(socket);
    ASSERT_TRUE(socket.set_nonblock());
    if (socket.connect(loopback(port)))
        GTEST_SKIP() << "something listens on the free port";
    pollfd entry = {};
    entry.fd = guard.get();
    entry.events = POLLOUT;
    ASSERT_EQ(1, net_test::poll_sockets(&entry, 1, 5000));
    EXPECT_EQ(ECONNREFUSED, socket.get_error());
#ifndef _WIN32
    // Winsock keeps the error until another call fails (Wine will not
    // have it cleared through setsockopt either).
    EXPECT_EQ(0, socket.get_error()); // reading it clears it
#endif
}

TEST(SocketBase, OutOfBandByteOverLoopback)
{
    kivn::Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    Socket client = net_test::connect_loopback(listener.get_port());
    ASSERT_TRUE(client.is_valid());
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    Socket accepted = listener.get_socket().accept(nullptr);
    ASSERT_TRUE(accepted.is_valid());

    Plain_Base sender, receiver;
    sender.set_socket(client);
    receiver.set_socket(accepted);
    const char byte = '!';
    EXPECT_TRUE(sender.write_oob(&byte));
    char got = 0;
    bool received = false;
    for (int round = 0; round < 200 && !received; ++round) {
        received = receiver.read_oob(&got);
        if (!received)
            net_test::wait_readable(static_cast<int>(accepted.get_handle()), 10);
    }
    EXPECT_TRUE(received);
    EXPECT_EQ('!', got);
    EXPECT_FALSE(Plain_Base().read_oob(&got));
}

TEST(SocketStream, WritingToAGonePeerFailsWithoutASignal)
{
    kivn::Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    net_test::Nonblocking_Stream stream;
    stream.set_socket(net_test::connect_loopback(listener.get_port()));
    ASSERT_TRUE(stream.get_socket().is_valid());
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    Socket accepted = listener.get_socket().accept(nullptr);
    ASSERT_TRUE(accepted.is_valid());
    accepted.close();

    // The first send may still be accepted; the reset then makes later
    // sends fail. Without MSG_NOSIGNAL this would kill the test program.
    const std::string data(1024, 'x');
    int result = 0;
    for (int round = 0; round < 100 && result >= 0; ++round) {
        result = stream.write_stream(data.data(), static_cast<unsigned>(data.size()));
        if (result >= 0)
            net_test::wait_readable(static_cast<int>(stream.get_handle()), 10);
    }
    EXPECT_EQ(-1, result);
    stream.close();
    EXPECT_FALSE(stream.get_socket().is_valid());
    EXPECT_EQ(-1, stream.read_stream(nullptr, 0));
}

TEST(SocketDatagram, ExchangesDatagramsOnLoopback)
{
    class Datagram : public kivn::Socket_Datagram {
    public:
        bool event_read() override { return true; }
        bool event_write() override { return true; }
        bool event_error() override { return true; }
    };
    Datagram a, b;
    ASSERT_TRUE(a.get_socket().open_datagram());
    ASSERT_TRUE(b.get_socket().open_datagram());
    ASSERT_TRUE(a.get_socket().bind(loopback(0)));
    ASSERT_TRUE(b.get_socket().bind(loopback(0)));
    sockaddr_in bound = {};
    socklen_t length = sizeof(bound);
    ASSERT_EQ(0, ::getsockname(static_cast<int>(b.get_handle()), reinterpret_cast<sockaddr*>(&bound), &length));
    const Socket_Address b_address(bound);

    EXPECT_EQ(4, a.write_datagram("ping", 4, &b_address));
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(b.get_handle())));
    char buffer[16] = {};
    Socket_Address from;
    EXPECT_EQ(4, b.read_datagram(buffer, sizeof(buffer), &from));
    EXPECT_EQ(0, std::memcmp(buffer, "ping", 4));
    EXPECT_EQ("127.0.0.1", from.get_address());

    // Connected: plain send and recv without addresses.
    ASSERT_TRUE(b.get_socket().connect(from));
    EXPECT_EQ(4, b.write_datagram("pong", 4, nullptr));
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(a.get_handle())));
    EXPECT_EQ(4, a.read_datagram(buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(0, std::memcmp(buffer, "pong", 4));
}

} // namespace

namespace {

// Waits up to `ms` for a connect under way to end; its last result.
int connect_outcome(Socket& socket, int ms)
{
    int result = 0;
    for (int waited = 0; waited <= ms && (result = socket.connect_result()) == 0; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return result;
}

} // namespace

// A connect that never waits: made, refused, and (on Linux, where a full
// queue of a listener that never accepts drops the handshake) left hanging
// while the caller goes on.
TEST(Socket, ConnectBeginNeverWaitsAndTellsTheOutcome)
{
    kivn::Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    const kivn::WORD closed = net_test::free_loopback_port();
    ASSERT_NE(0, closed);
    struct Case {
        const char* what;
        kivn::WORD port;
        int outcome;
    } const cases[] = {{"a listener", listener.get_port(), 1}, {"nobody listening", closed, -1}};
    for (const Case& c : cases) {
        Socket socket;
        ASSERT_TRUE(socket.open_stream());
        Fd guard(socket);
        const int begun = socket.connect_begin(loopback(c.port));
        EXPECT_EQ(c.outcome, begun == 0 ? connect_outcome(socket, 5000) : begun) << c.what;
    }
    EXPECT_EQ(-1, Socket().connect_result());
#ifndef _WIN32
    // Winsock refuses at once when the queue is full; Linux drops the
    // handshake and the connect hangs until the system gives up.
    Socket full;
    ASSERT_TRUE(full.open_stream());
    Fd full_guard(full);
    ASSERT_TRUE(full.bind(loopback(0)));
    ASSERT_TRUE(full.listen(0));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(0, ::getsockname(full_guard.get(), reinterpret_cast<sockaddr*>(&bound), &length));
    std::vector<std::unique_ptr<Fd>> queued;
    int hanging = 1;
    for (int i = 0; i < 8 && hanging != 0; ++i) {
        Socket socket;
        ASSERT_TRUE(socket.open_stream());
        queued.push_back(std::make_unique<Fd>(socket));
        const int begun = socket.connect_begin(loopback(ntohs(bound.sin_port)));
        ASSERT_NE(-1, begun);
        hanging = begun == 0 ? connect_outcome(socket, 300) : 1;
    }
    EXPECT_EQ(0, hanging) << "the full queue took every connect";
#endif
}

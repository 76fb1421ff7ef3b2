// Rejoining after a drop, with the game's real channel on the hall's link:
// the network between hall and server cut (a loopback relay that drops its
// connections), the hall and game ended and a new hall started with the
// kept token, and a chair given up after the hold.
#include "accounts/Player_Directory.h"
#include "game_sink.h"
#include "seat/Hall_Session.h"
#include "server/Table_Server.h"
#include "table_fixture.h"
#include "accounts_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A relay on loopback between halls and the server: what comes in on one
// side goes out on the other, until cut() drops every pair like a network
// that went away. While closed, it takes no new connections.
struct Relay
{
    // The relay owns this descriptor: pump() accepts on it and the destructor closes it. cut()
    // leaves it open, so halls can connect again later.
    int listener = -1;
    // In host order, as config() hands it to halls in place of the server's own port.
    WORD port = 0;
    WORD upstream;
    // Read by pump() for each new connection. Pairs already made go on until cut().
    bool open = true;
    // The hall's socket first, the server's second. Both belong to the relay and are closed
    // together, so neither side outlives the other.
    std::vector<std::pair<int, int>> pairs;

    // Binds to port 0, so the kernel picks a free port and tests running side by side don't
    // collide. The choice is read back with getsockname.
    explicit Relay(WORD to) : upstream(to)
    {
        // Non-blocking, so that accept4 in pump() returns when nobody is waiting instead of
        // stopping the whole test.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener, 8), 0);
        // getsockname reads this as the room it has and writes back the length used, so it must be
        // set before the call.
        socklen_t n = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Relay()
    {
        cut();
        ::close(listener);
    }
    // Both ends see their connection close. A hall may connect again at the next pump() unless
    // open is false.
    void cut()
    {
        for (auto& p : pairs) {
            ::close(p.first);
            ::close(p.second);
        }
        // The numbers are free for reuse once closed. Left in the list, they could name somebody
        // else's sockets at the next pump() or cut().
        pairs.clear();
    }
    // Passes on what is waiting in one direction. True means the pair lives on, with nothing more
    // to read for now; false means it must be dropped, because the sender closed, a call failed,
    // or the receiver took only part of a piece, the rest of which is not kept.
    static bool move(int from, int to)
    {
        char buf[16384];
        for (;;) {
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n == 0)
                return false;
            // An empty non-blocking socket is the normal way out of the loop; other errors end the
            // pair.
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; a SIGPIPE would
            // end the test program.
            if (::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n)
                return false;
        }
    }
    // One pass, called from run_until(): first takes the waiting connections, then moves bytes
    // both ways for each pair.
    void pump()
    {
        for (;;) {
            const int in = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
            if (in < 0)
                break;
            // The connection is accepted and closed at once, so the hall sees it end instead of
            // sitting in the listen queue.
            if (!open) {
                ::close(in);
                continue;
            }
            // Blocking until connected. The kernel completes a loopback connect from the server's
            // listen queue, so this need not wait for server->run_once(), which runs in the same
            // loop as this pump().
            const int out = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(upstream);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(in);
                ::close(out);
                continue;
            }
            ::fcntl(out, F_SETFL, O_NONBLOCK);
            pairs.emplace_back(in, out);
        }
        // The index moves on only past a pair that stays. If pair 1 of 0, 1, 2 is erased, the old
        // pair 2 slides to 1 and is looked at next.
        for (std::size_t i = 0; i < pairs.size();) {
            if (move(pairs[i].first, pairs[i].second) && move(pairs[i].second, pairs[i].first)) {
                ++i;
                continue;
            }
            ::close(pairs[i].first);
            ::close(pairs[i].second);
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
};

// Server, relay, halls and games are all stepped by run_until(), so nothing here advances between
// its calls. A test calls make() first, then start_hall().
struct Rejoin_Test : ::testing::Test
{
    std::string dir;
    std::unique_ptr<hall::Player_Directory> directory;
    std::unique_ptr<hall::Table_Server> server;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<hall::Hall_Session> session;
    std::unique_ptr<CClientKernel> kernel;
    hall_test::Sink sink;
    // A second hall watching the player's chair, with its own game.
    std::unique_ptr<hall::Hall_Session> watcher;
    std::unique_ptr<CClientKernel> watcher_kernel;
    hall_test::Sink watcher_sink;
    // The clock given to the server and its table. It moves by 2 for each pass of run_until(),
    // however long the pass took, so it is not the real time that the timeouts are measured in.
    std::uint64_t now = 0;
    // Set by the first config(), so that later halls log in to the same account instead of
    // registering it twice.
    bool registered = false;
    std::FILE* server_log = std::tmpfile();
    std::FILE* console = std::tmpfile();

    Rejoin_Test()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/thumpit-rejoin-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    // Each game goes before its hall, and the server before the directory, to which it was given a
    // bare pointer. The log files are closed after the halls and server that write to them.
    ~Rejoin_Test() override
    {
        watcher_kernel.reset();
        watcher.reset();
        kernel.reset();
        session.reset();
        server.reset();
        directory.reset();
        std::fclose(server_log);
        std::fclose(console);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Must run before config(), which reads the relay's port. The relay in turn needs the port the
    // server got from listen().
    void make(std::uint32_t hold_ms)
    {
        hall::Directory_Options d;
        d.where = dir + "/thumpit.db";
        d.server = "rejoin";
        std::string error;
        directory = hall::open_player_directory(d, error);
        ASSERT_TRUE(directory) << error;
        hall::Server_Limits limits;
        limits.hold_ms = hold_ms;
        limits.watch_delay_ms = 200;
        limits.watch_picture_ms = 100;
        hall::Table_Rules rules = hall_test::quiet_rules();
        server = std::make_unique<hall::Table_Server>(rules, 3, 1, limits);
        server->set_log(server_log);
        ASSERT_TRUE(server->listen("127.0.0.1", 0));
        server->set_directory(directory.get());
        relay = std::make_unique<Relay>(server->port());
    }
    // Each call makes a new channel token but names the same token file, which is how a second
    // hall finds what the first one kept.
    hall::Hall_Config config(bool with_password)
    {
        static int count = 0;
        hall::Hall_Config c;
        c.server_port = relay->port;
        // The process id keeps test programs running at once apart; the count does so for halls
        // within one, as in rejoin-1234-1 and rejoin-1234-2.
        c.token = "rejoin-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        c.login = "Rita";
        c.password = with_password ? "correct horse" : "";
        c.register_account = !registered;
        registered = true;
        c.token_file = dir + "/token";
        c.console = console;
        return c;
    }
    // Returns with the player seated and his game ready on the hall's channel. The previous hall
    // and game must be gone already if the test means them to have ended.
    void start_hall(const hall::Hall_Config& c)
    {
        session = std::make_unique<hall::Hall_Session>(c);
        std::string error;
        ASSERT_TRUE(session->start(error)) << error;
        ASSERT_TRUE(run_until([&] { return session->seated(); }, 5000)) << told();
        // The game is started once seated, as the hall program does.
        kernel = std::make_unique<CClientKernel>();
        // Set before init(), so the sink also hears what comes while the game is connecting.
        kernel->set_sink(&sink);
        ASSERT_TRUE(kernel->init(("/RoomToken:" + session->token()).c_str()));
        ASSERT_TRUE(run_until([&] { return session->game_ready(); }, 5000));
    }
    // Steps everything until done() holds, or gives up after ms of real time. The condition is
    // tested after each pass. One that is never true makes this a plain wait, during which traffic
    // goes on.
    template <class Done>
    bool run_until(Done done, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            now += 2;
            server->run_once(1000, now);
            relay->pump();
            // There is no session between the end of one hall and the start of the next, while the
            // server must still run to notice the drop.
            if (session) {
                session->run_once(1000);
                if (kernel)
                    kernel->drain_packets();
            }
            if (watcher) {
                watcher->run_once(1000);
                if (watcher_kernel)
                    watcher_kernel->drain_packets();
            }
            if (done())
                return true;
        }
        return false;
    }
    // What the halls have printed so far, up to 8192 bytes. Reading to the end leaves the file
    // position there, so later output follows on.
    std::string told()
    {
        std::rewind(console);
        std::string said(8192, '\0');
        said.resize(std::fread(&said[0], 1, said.size(), console));
        return said;
    }
    bool saw(const std::string& event, const hall_test::Sink* in = nullptr) const
    {
        // Only the beginning has to match, so an event may carry more text after it.
        for (const std::string& e : (in ? *in : sink).events)
            if (e.find(event) == 0)
                return true;
        return false;
    }
    // A state worth keeping: some gold won, rage, a dearer hammer.
    void play_a_little()
    {
        hall::Game_Table& t = server->table();
        CMD_C_HammerLevel level{2};
        ASSERT_TRUE(kernel->send_socket_data(MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level));
        ASSERT_TRUE(run_until([&] { return t.seat_at(0).level == 2; }, 2000));
        // The 4 must agree with strike_at(4) below, or the strike finds no mole.
        t.raise_mole(0, 4, 1, now);
        run_until([] { return false; }, 50);
        const auto bytes = game_codec::encode(hall_test::strike_at(4));
        ASSERT_TRUE(kernel->send_socket_data(MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size())));
        // The chair's gold is taken to be 10000 before the strike; a change either way ends the
        // wait.
        ASSERT_TRUE(run_until([&] { return t.seat_at(0).gold != 10000; }, 2000));
        // Lets what is still under way settle before the caller notes the chair's state.
        run_until([] { return false; }, 50);
    }
};

} // namespace

TEST_F(Rejoin_Test, TheNetworkDropsAndTheHallGetsBackToItsChairWithTheGameRunning)
{
    make(60000);
    start_hall(config(true));
    play_a_little();
    // A copy, since the table's own seat goes on changing; after, below, is a reference to the
    // live one.
    const hall::Game_Table::Seat before = server->table().seat_at(0);
    // Starting the game already brought one scene, so only messages from this index on can show a
    // second.
    const std::size_t scenes = sink.messages.size();

    relay->cut();
    // Hall and server notice the cut separately, so both are waited for.
    ASSERT_TRUE(run_until([&] { return session->rejoining() && server->held() == 1; }, 3000));
    // Held: no bot on the chair, the gold as it was; the game is told.
    EXPECT_EQ(server->bot_at(0), nullptr);
    // A held player still counts as a person at the table.
    EXPECT_EQ(server->humans(), 1);
    ASSERT_TRUE(run_until([&] { return saw("system 与游戏服务器的连接已断开，正在重新连接"); }, 2000));

    // Back after the first retry (1 s), at the same chair: the game gets
    // the table's state again without being restarted.
    ASSERT_TRUE(run_until([&] { return !session->rejoining(); }, 4000));
    EXPECT_EQ(server->held(), 0u);
    EXPECT_EQ(session->own_chair(), 0);
    const hall::Game_Table::Seat& after = server->table().seat_at(0);
    EXPECT_EQ(after.gold, before.gold);
    EXPECT_EQ(after.level, before.level);
    EXPECT_EQ(after.rage, before.rage);
    ASSERT_TRUE(run_until([&] { return saw("system 已重新连接"); }, 2000));
    bool scene_again = false;
    for (std::size_t i = scenes; i < sink.messages.size(); ++i)
        scene_again |= sink.messages[i] == std::make_pair(WORD(MDM_GF_FRAME), WORD(SUB_GF_SCENE));
    EXPECT_TRUE(scene_again);
    // The same game went on: the hall never asked it to quit and its channel never closed.
    EXPECT_FALSE(session->quit_sent());
    EXPECT_EQ(sink.closes, 0);
    // And plays on: a strike is paid.
    const std::uint32_t gold = server->table().seat_at(0).gold;
    server->table().raise_mole(0, 2, 0, now);
    run_until([] { return false; }, 50);
    const auto bytes = game_codec::encode(hall_test::strike_at(2));
    ASSERT_TRUE(kernel->send_socket_data(MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size())));
    EXPECT_TRUE(run_until([&] { return server->table().seat_at(0).gold != gold; }, 2000));
}

TEST_F(Rejoin_Test, ANewHallWithTheKeptTokenTakesTheChairAgain)
{
    make(60000);
    start_hall(config(true));
    play_a_little();
    const std::uint32_t gold = server->table().seat_at(0).gold;
    // Hall and game end at once (killed): the server holds the chair.
    kernel.reset();
    session.reset();
    ASSERT_TRUE(run_until([&] { return server->held() == 1; }, 3000));
    // A new hall, the password not even given: the kept token seats it.
    sink = hall_test::Sink();
    // No password and no registration this time, only the token file in the shared directory.
    start_hall(config(false));
    EXPECT_EQ(session->own_chair(), 0);
    EXPECT_EQ(server->held(), 0u);
    EXPECT_EQ(server->table().seat_at(0).gold, gold);
    EXPECT_EQ(server->table().seat_at(0).level, 2);
    EXPECT_EQ(kernel->own_chair(), 0);
}

TEST_F(Rejoin_Test, AfterTheHoldTheChairIsFreedAndTheHallEndsItsGameSayingWhy)
{
    make(1000);
    hall::Hall_Config c = config(true);
    // Longer than the server's hold of 1000, so the chair is freed before the hall gives up.
    c.rejoin_ms = 2500;
    start_hall(c);
    // Otherwise the next pump() would take the hall's new connection and the chair would be
    // resumed.
    relay->open = false; // the network stays away
    relay->cut();
    // Waited for first, because held() is also 0 before the server has noticed the drop.
    ASSERT_TRUE(run_until([&] { return server->held() == 1; }, 3000));
    ASSERT_TRUE(run_until([&] { return server->held() == 0; }, 3000));
    EXPECT_EQ(server->humans(), 0);
    EXPECT_FALSE(server->table().occupied(0)) << "the chair is free for the next player";
    ASSERT_TRUE(run_until([&] { return session->quit_sent(); }, 4000));
    EXPECT_TRUE(session->server_lost());
    ASSERT_TRUE(run_until([&] { return saw("system 与游戏服务器的连接已断开，请重新进入游戏"); }, 2000));
    const std::string said = told();
    // The 2500 ms are told in whole seconds, the half dropped.
    EXPECT_NE(said.find("could not get back to the game server within 2 s"), std::string::npos) << said;
    std::rewind(server_log);
    std::string logged(4096, '\0');
    logged.resize(std::fread(&logged[0], 1, logged.size(), server_log));
    EXPECT_NE(logged.find("did not come back; chair freed"), std::string::npos) << logged;
}

// A watcher's network drops too: he looks at the same chair again, his game
// window going on (not ended, not restarted) and told what happened.
TEST_F(Rejoin_Test, AWatcherWhoseNetworkDropsWatchesTheSameChairAgain)
{
    make(60000);
    start_hall(config(true));
    // Filled by hand because config() would log in as the player; a watcher comes with a nick and
    // a chair to look at.
    hall::Hall_Config w;
    w.server_port = relay->port;
    w.watch = true;
    w.watch_chair = 0;
    w.nick = "看客";
    w.token = "rejoin-watch-" + std::to_string(::getpid());
    w.console = console;
    watcher = std::make_unique<hall::Hall_Session>(w);
    std::string error;
    ASSERT_TRUE(watcher->start(error)) << error;
    watcher_kernel = std::make_unique<CClientKernel>();
    watcher_kernel->set_sink(&watcher_sink);
    ASSERT_TRUE(watcher_kernel->init(("/RoomToken:" + watcher->token()).c_str()));
    ASSERT_TRUE(run_until([&] { return watcher->watching() && watcher->game_ready(); }, 5000)) << told();
    EXPECT_EQ(server->watchers(), 1u);

    // This drops the player's connection along with the watcher's, so both halls have to come
    // back.
    relay->cut();
    ASSERT_TRUE(run_until([&] { return watcher->rewatching(); }, 3000)) << told();
    ASSERT_TRUE(run_until([&] { return saw("system 与游戏服务器的连接已断开，正在重新连接", &watcher_sink); }, 2000));
    ASSERT_TRUE(run_until([&] { return !watcher->rewatching() && server->watchers() == 1; }, 5000)) << told();
    ASSERT_TRUE(run_until([&] { return saw("system 已重新连接", &watcher_sink); }, 2000));
    EXPECT_TRUE(watcher->watching());
    // For a watcher this is the chair he watches.
    EXPECT_EQ(watcher->own_chair(), 0);
    EXPECT_FALSE(watcher->quit_sent());
    EXPECT_FALSE(watcher->server_lost());
    EXPECT_EQ(watcher_sink.closes, 0);
    EXPECT_TRUE(watcher_kernel->is_lookon());
    // The watched chair's game reaches him again.
    watcher_sink.messages.clear();
    // The list was just emptied, so a game message found here arrived after the reconnect.
    EXPECT_TRUE(run_until(
        [&] {
            for (auto& m : watcher_sink.messages)
                if (m.first == MDM_GAME)
                    return true;
            return false;
        },
        4000));
}

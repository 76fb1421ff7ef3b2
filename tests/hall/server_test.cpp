// The game server on loopback: seating, relaying, and clients that break
// the rules, none of which may disturb the others.
#include "Table_Server.h"
#include "table_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace hall_test;

namespace {

// A hall as the server sees it, with a plain socket.
struct Raw_Client
{
    int fd = -1;
    hall::Frame_Reader reader;
    std::vector<Sent> frames;
    bool closed = false;

    explicit Raw_Client(WORD port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Raw_Client()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send_bytes(const std::vector<std::uint8_t>& b) { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    void send_frame(WORD main, WORD sub, const void* data, std::size_t size)
    {
        std::vector<std::uint8_t> b;
        ASSERT_TRUE(hall::append_frame(b, main, sub, data, size));
        send_bytes(b);
    }
    void join(const char* nick)
    {
        hall::Tbl_Join j{};
        std::strncpy(j.szNickName, nick, sizeof j.szNickName - 1);
        send_frame(hall::MDM_TABLE, hall::SUB_T_JOIN, &j, sizeof j);
    }
    void read()
    {
        std::uint8_t buf[8192];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0)
                closed = true;
            if (n <= 0)
                break;
            reader.feed(buf, static_cast<std::size_t>(n));
        }
        hall::Frame_Reader::Frame f;
        while (reader.next(f) == hall::Frame_Reader::Result::frame)
            frames.push_back({-1, f.main, f.sub, std::vector<std::uint8_t>(f.data, f.data + f.size)});
    }
    std::size_t count(WORD main, WORD sub) const
    {
        std::size_t n = 0;
        for (const Sent& s : frames)
            n += s.main == main && s.sub == sub;
        return n;
    }
};

struct Server_Test : ::testing::Test
{
    std::unique_ptr<hall::Table_Server> server;
    std::uint64_t now = 0;
    std::vector<Raw_Client*> clients;

    void make(int bots, bool moles = false)
    {
        hall::Table_Rules rules = quiet_rules();
        rules.moles = moles;
        server = std::make_unique<hall::Table_Server>(rules, bots);
        ASSERT_TRUE(server->listen("127.0.0.1", 0));
    }
    // Runs the server for a while (or until done() holds), reading every
    // client as it goes. The table's clock follows the real one.
    template <class Done>
    bool run_until(int ms, Done done)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t base = now;
        while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(ms)) {
            now = base + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count());
            server->run_once(2000, now);
            for (Raw_Client* c : clients)
                c->read();
            if (done())
                return true;
        }
        return false;
    }
    void run(int ms)
    {
        run_until(ms, [] { return false; });
    }
    std::unique_ptr<Raw_Client> connect()
    {
        auto c = std::make_unique<Raw_Client>(server->port());
        clients.push_back(c.get());
        return c;
    }
};

} // namespace

TEST_F(Server_Test, AJoiningHallLearnsItsSeatTheTableAndTheGame)
{
    make(3);
    auto a = connect();
    a->join("me");
    run(100);
    ASSERT_GE(a->frames.size(), 2u);
    EXPECT_EQ(a->frames[0].main, hall::MDM_TABLE);
    ASSERT_EQ(a->frames[0].sub, hall::SUB_T_SEAT);
    hall::Tbl_Seat seat;
    std::memcpy(&seat, a->frames[0].bytes.data(), sizeof seat);
    EXPECT_EQ(seat.wChairID, 0); // the bots sit on chairs 3, 2 and 1
    EXPECT_EQ(a->count(hall::MDM_TABLE, hall::SUB_T_ENTER), 4u);
    EXPECT_EQ(a->count(MDM_GF_FRAME, SUB_GF_OPTION), 1u);
    EXPECT_EQ(a->count(MDM_GF_FRAME, SUB_GF_SCENE), 1u);
    EXPECT_EQ(server->humans(), 1);

    // A game message comes through to the table.
    CMD_C_HammerLevel ask{2};
    a->send_frame(MDM_GAME, SUB_C_HAMMER_LEVEL, &ask, sizeof ask);
    run(50);
    EXPECT_EQ(server->table().seat_at(0).level, 2);
    EXPECT_GE(a->count(MDM_GAME, SUB_S_HAMMER_LEVEL), 2u);
}

TEST_F(Server_Test, FourHallsTakeTheBotsChairsAndAFifthIsRefused)
{
    make(3);
    std::vector<std::unique_ptr<Raw_Client>> halls;
    for (int i = 0; i < 5; ++i) {
        halls.push_back(connect());
        halls.back()->join("p");
        run(40);
    }
    EXPECT_EQ(server->humans(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(halls[i]->count(hall::MDM_TABLE, hall::SUB_T_SEAT), 1u) << i;
    EXPECT_EQ(halls[4]->count(hall::MDM_TABLE, hall::SUB_T_REFUSE), 1u);
    EXPECT_TRUE(halls[4]->closed);
    // The first hall saw the bots leave and the others come.
    EXPECT_EQ(halls[0]->count(hall::MDM_TABLE, hall::SUB_T_LEAVE), 3u);

    // One hall goes: the others hear it, and a bot takes the chair again.
    halls[1].reset();
    clients.erase(clients.begin() + 1);
    run(60);
    EXPECT_EQ(server->humans(), 3);
    EXPECT_EQ(halls[0]->count(hall::MDM_TABLE, hall::SUB_T_LEAVE), 4u);
    EXPECT_NE(server->bot_at(1), nullptr);
}

TEST_F(Server_Test, BadClientsAreDroppedAloneAndTheTablePlaysOn)
{
    make(3, true);
    auto good = connect();
    good->join("good");
    run(50);

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool join_first;
    };
    std::vector<std::uint8_t> huge = {0xFF, 0xFF};
    std::vector<std::uint8_t> tiny = {3, 0, 1, 2, 3};
    std::vector<std::uint8_t> game_before_join;
    CMD_C_HammerLevel ask{1};
    hall::append_frame(game_before_join, MDM_GAME, SUB_C_HAMMER_LEVEL, &ask, sizeof ask);
    std::vector<std::uint8_t> short_join;
    hall::append_frame(short_join, hall::MDM_TABLE, hall::SUB_T_JOIN, "x", 1);
    const std::vector<Case> cases = {
        {"length above the largest frame", huge, true},
        {"length below a command", tiny, true},
        {"a game message before joining", game_before_join, false},
        {"a join of the wrong size", short_join, false},
    };
    for (const Case& c : cases) {
        auto bad = connect();
        if (c.join_first) {
            // It takes a bot's chair first, then misbehaves.
            bad->join("bad");
            run(30);
        }
        bad->send_bytes(c.bytes);
        run(50);
        EXPECT_TRUE(bad->closed) << c.what;
        clients.pop_back();
    }
    EXPECT_EQ(server->humans(), 1);
    EXPECT_EQ(server->connections(), 1u);

    // The good hall still plays: moles come, and its strikes are answered.
    const std::size_t before = good->count(MDM_GAME, SUB_S_MOLE_UP);
    EXPECT_TRUE(run_until(8000, [&] { return good->count(MDM_GAME, SUB_S_MOLE_UP) > before; }));
    CMD_C_HammerLevel level{4};
    good->send_frame(MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level);
    run(50);
    EXPECT_EQ(server->table().seat_at(0).level, 4);
}

TEST_F(Server_Test, AHallThatStopsReadingIsDroppedBeforeItCostsUnboundedMemory)
{
    make(0, false);
    auto lazy = connect();
    int small = 4096;
    ::setsockopt(lazy->fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    lazy->join("lazy");
    clients.clear(); // never read again
    run(30);
    ASSERT_EQ(server->humans(), 1);
    // Flood it with system texts until the server gives up on it.
    const std::string text(900, 'x');
    for (int i = 0; i < 20000 && server->humans() == 1; ++i) {
        server->table().send_system_message(0, text);
        server->run_once(0, ++now);
    }
    EXPECT_EQ(server->humans(), 0);
    EXPECT_EQ(server->connections(), 0u);
}

TEST_F(Server_Test, BotsPlayAFullTableThroughActsAndThunder)
{
    hall::Table_Rules rules;
    rules.seed = 77;
    rules.act_period_ms = 60000;
    server = std::make_unique<hall::Table_Server>(rules, 4);
    // Three simulated minutes and a little; the network is not waited on.
    for (now = 0; now < 190000; now += 25)
        server->run_once(0, now);
    const auto& stats = server->table().stats();
    EXPECT_GT(stats.strikes, 100u);
    EXPECT_GE(stats.thunders, 1u);
    EXPECT_EQ(stats.refused, 0u) << "a bot sent something the table refused";
    EXPECT_EQ(server->table().act(), 3);
    for (int chair = 0; chair < 4; ++chair) {
        EXPECT_NE(server->bot_at(chair), nullptr);
        EXPECT_GT(server->table().seat_at(chair).strikes, 10u) << chair;
        // After the last act change every bot answered before the longest wait.
        EXPECT_FALSE(server->table().seat_at(chair).waiting_act_end) << chair;
    }
}

// The game server on loopback: seating, relaying, and clients that break
// the rules, none of which may disturb the others.
#include "server_fixture.h"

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
    ASSERT_EQ(halls[4]->count(hall::MDM_TABLE, hall::SUB_T_REFUSE), 1u);
    hall::Tbl_Refuse refuse;
    ASSERT_TRUE(hall::read_refuse(halls[4]->frames.back().bytes.data(), halls[4]->frames.back().bytes.size(), refuse));
    EXPECT_EQ(refuse.nReason, hall::REFUSE_FULL);
    EXPECT_GT(refuse.dwRetryMs, 0u);
    EXPECT_EQ(hall::describe_refuse(refuse), "reason 1: every table is full (retry in 5.0 s)");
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
    // Bots strike only what a game would have shown them, after its pause.
    EXPECT_EQ(stats.unpaid, 0u) << "a bot struck a mole its game had not shown";
    EXPECT_EQ(server->table().act(), 3);
    for (int chair = 0; chair < 4; ++chair) {
        EXPECT_NE(server->bot_at(chair), nullptr);
        EXPECT_GT(server->table().seat_at(chair).strikes, 10u) << chair;
        // After the last act change every bot answered before the longest wait.
        EXPECT_FALSE(server->table().seat_at(chair).waiting_act_end) << chair;
    }
}

TEST_F(Server_Test, IdleConnectionsThatNeverJoinAreClosedAndCannotLockPlayersOut)
{
    hall::Server_Limits limits;
    limits.join_timeout_ms = 300;
    make_with(quiet_rules(), 0, 1, limits);
    ASSERT_EQ(server->max_connections(), 4u + 64u);
    // More idle connections than the server takes: the surplus is closed
    // at once, the rest when their time to join runs out.
    std::vector<std::unique_ptr<Raw_Client>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(connect());
        if (i % 20 == 19)
            run(20); // within the listen backlog
    }
    run(100);
    EXPECT_LE(server->connections(), 64u);
    EXPECT_TRUE(run_until(3000, [&] { return server->connections() == 0; }));
    for (auto& c : idle)
        EXPECT_TRUE(c->closed);
    clients.clear();

    // A real player still gets in.
    auto player = connect();
    player->join("late");
    EXPECT_TRUE(run_until(2000, [&] { return player->count(hall::MDM_TABLE, hall::SUB_T_SEAT) == 1; }));
    run(400);
    EXPECT_FALSE(player->closed); // seated: the join deadline no longer applies
    EXPECT_EQ(server->humans(), 1);
}

TEST_F(Server_Test, PlayersFillTablesInTurnAndEachTableKeepsItsOwnTraffic)
{
    make_with(quiet_rules(), 0, 3);
    EXPECT_EQ(server->tables(), 3);
    EXPECT_EQ(server->max_connections(), 12u + 64u);
    std::vector<std::unique_ptr<Raw_Client>> halls;
    for (int i = 0; i < 9; ++i) {
        halls.push_back(connect());
        halls.back()->join("p");
    }
    ASSERT_TRUE(run_until(3000, [&] { return server->humans() == 9; }));
    run(50);
    for (int i = 0; i < 9; ++i) {
        ASSERT_FALSE(halls[i]->frames.empty());
        hall::Tbl_Seat seat;
        std::memcpy(&seat, halls[i]->frames[0].bytes.data(), sizeof seat);
        EXPECT_EQ(seat.wTableID, i / 4) << i;
        EXPECT_EQ(seat.wChairID, i % 4) << i;
        // Each learns only its own table's users.
        EXPECT_EQ(halls[i]->count(hall::MDM_TABLE, hall::SUB_T_ENTER), i < 8 ? 4u : 1u)
            << i;
    }
    // A mole on table 1 reaches table 1's chair only.
    for (auto& h : halls)
        h->frames.clear();
    ASSERT_TRUE(server->table_at(1).raise_mole(2, 4, 0, now));
    run(50);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(halls[i]->count(MDM_GAME, SUB_S_MOLE_UP), i == 6 ? 1u : 0u) << i;
}

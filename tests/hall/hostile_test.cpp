// Hostile clients on loopback against one table: forged and repeated
// strikes, strikes on another chair's mole, thunder without rage, floods,
// truncated, malformed and oversized frames, disconnects mid-frame. The
// honest players keep playing and no forged record earns any gold.
#include "server_fixture.h"

using namespace hall_test;

namespace {

struct Hostile_Test : Server_Test
{
    std::unique_ptr<Raw_Client> honest, hostile;

    void SetUp() override
    {
        hall::Table_Rules rules = quiet_rules();
        rules.min_reaction_ms = 150;
        rules.second_hit_ms = 100;
        make_with(rules, 0);
        honest = connect();
        honest->join("honest");
        ASSERT_TRUE(run_until(2000, [&] { return server->humans() == 1; }));
        hostile = connect();
        hostile->join("hostile");
        ASSERT_TRUE(run_until(2000, [&] { return server->humans() == 2; }));
    }

    std::uint32_t gold(int chair) { return server->table().seat_at(chair).gold; }

    void strike(Raw_Client& c, int hole)
    {
        const auto bytes = game_codec::encode(strike_at(hole));
        c.send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
    }

    // An honest strike: a person's pause after the mole shows, then one hit.
    void honest_round(int hole)
    {
        ASSERT_TRUE(server->table().raise_mole(0, hole, 0, now));
        run(200); // the server's clock moves on as a person pauses
        const std::size_t before = honest->count(MDM_GAME, SUB_S_STRIKE_RESULT);
        strike(*honest, hole);
        EXPECT_TRUE(run_until(2000, [&] { return honest->count(MDM_GAME, SUB_S_STRIKE_RESULT) > before; }));
    }
};

TEST_F(Hostile_Test, ForgedStrikesEarnNothingAndTheHonestPlayerPlaysOn)
{
    const std::uint32_t start = gold(1);
    // A mole on the honest chair's hole 5; the hostile one strikes its own
    // hole 5 (strike records carry no chair: they are always the sender's).
    ASSERT_TRUE(server->table().raise_mole(0, 5, 0, now));
    run(200); // the server's clock moves on as a person pauses
    strike(*hostile, 5);
    // Holes with no mole at all.
    for (int hole = 0; hole < 9; ++hole)
        strike(*hostile, hole);
    // Thunder without rage.
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    thunder.cbCount = 9;
    for (int i = 0; i < 9; ++i)
        thunder.nHoles[i] = i;
    const auto t = game_codec::encode(thunder);
    hostile->send_frame(MDM_GAME, SUB_C_STRIKE, t.data(), t.size());
    // A strike the instant its own mole shows, quicker than anyone can react.
    ASSERT_TRUE(server->table().raise_mole(1, 2, 0, now));
    strike(*hostile, 2);
    run(100);
    EXPECT_EQ(gold(1), start) << "a forged strike was paid";
    EXPECT_TRUE(server->table().seat_at(0).holes[5].up) << "another chair's mole was taken";
    EXPECT_GE(server->table().stats().unpaid, 12u);
    EXPECT_GE(server->refusals(), 12u);

    // Repeated strikes on one mole after an honest pause: paid once.
    run(200); // the server's clock moves on as a person pauses
    for (int i = 0; i < 5; ++i)
        strike(*hostile, 2);
    run(100);
    const std::uint32_t reward = static_cast<std::uint32_t>(server->table().reward(0, 0));
    const std::uint32_t paid = gold(1) - (start - 1);
    EXPECT_TRUE(paid == reward || paid == 2 * reward) << paid;
    EXPECT_EQ(server->table().seat_at(1).strikes, 1u);

    // The honest player was never disturbed.
    honest_round(5);
    EXPECT_EQ(server->table().seat_at(0).strikes, 1u);
    EXPECT_FALSE(honest->closed);
    EXPECT_FALSE(hostile->closed); // refused strikes alone do not cost the seat
}

TEST_F(Hostile_Test, BrokenFramesAndFloodsCloseOnlyTheirConnection)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool hang_up; // close the socket right after sending
    };
    std::vector<std::uint8_t> flood;
    CMD_C_HammerLevel ask{1};
    for (int i = 0; i < 1000; ++i)
        hall::append_frame(flood, MDM_GAME, SUB_C_HAMMER_LEVEL, &ask, sizeof ask);
    std::vector<std::uint8_t> malformed_strike;
    hall::append_frame(malformed_strike, MDM_GAME, SUB_C_STRIKE, "short", 5);
    std::vector<std::uint8_t> truncated;
    hall::append_frame(truncated, MDM_GAME, SUB_C_STRIKE, std::vector<std::uint8_t>(44, 0).data(), 44);
    truncated.resize(truncated.size() / 2);
    const std::vector<Case> cases = {
        {"oversized frame", {0xFF, 0xFF, 100, 0, 200, 0}, false},
        {"frame shorter than its command", {2, 0, 100, 0}, false},
        {"malformed strike record", malformed_strike, false},
        {"flood of requests", flood, false},
        {"disconnect in the middle of a frame", truncated, true},
    };
    for (const Case& c : cases) {
        auto bad = connect();
        bad->join("bad");
        ASSERT_TRUE(run_until(2000, [&] { return server->humans() == 3; })) << c.what;
        bad->send_bytes(c.bytes);
        if (c.hang_up) {
            ::close(bad->fd);
            bad->fd = -1;
            clients.pop_back();
            ASSERT_TRUE(run_until(2000, [&] { return server->humans() == 2; })) << c.what;
        } else {
            EXPECT_TRUE(run_until(2000, [&] { return bad->closed; })) << c.what;
            clients.pop_back();
            run(30);
        }
        EXPECT_EQ(server->humans(), 2) << c.what;
        EXPECT_FALSE(honest->closed) << c.what;
        EXPECT_FALSE(hostile->closed) << c.what;
    }
    EXPECT_GE(server->flood_drops(), 200u);
    EXPECT_EQ(server->connections(), 2u);
    honest_round(3);
    EXPECT_EQ(server->table().seat_at(0).strikes, 1u);
}

} // namespace

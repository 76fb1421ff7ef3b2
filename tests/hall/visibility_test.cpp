// Strikes judged from what the player's game shows: the table keeps each
// chair's pause generator in step with the game's, keeps a mole up a fair
// time after it shows, pays no strike sooner than a person reacts after
// that, and no thunder before its charge or on moles not yet half out.
// Also gold that cannot wrap at its 32-bit cap.
#include "table_fixture.h"

#include "Mole_Pause.h"
#include "core/Game_Random.h"

#include <gtest/gtest.h>

#include <random>

using namespace hall_test;
using hall::Game_Table;

namespace {

hall::Table_Rules seen_rules()
{
    hall::Table_Rules r = quiet_rules();
    r.mirror_pause = true;
    r.min_reaction_ms = 150;
    r.second_hit_ms = 100;
    r.thunder_charge_ms = 3000;
    r.half_rise_ms = 165;
    return r;
}

} // namespace

// The game's own generator and the table's copy give the same pauses, and
// the table hides each mole for exactly the game's next one.
TEST(Visibility, TheTableHidesEachMoleForTheGamesOwnNextPause)
{
    Mole_Pause copy;
    copy.state = random_state();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(copy.next(0.0f, 3.0f), random_range(0.0f, 3.0f)) << i;

    Recording_Output out;
    Game_Table table(seen_rules(), out);
    table.seat(0, "me", 0);
    Mole_Pause game; // a new game starts at 0
    for (int i = 0; i < 40; ++i) {
        const std::uint64_t now = 1000 + 4000ull * static_cast<std::uint64_t>(i);
        const int hole = i % 9;
        ASSERT_TRUE(table.raise_mole(0, hole, i % 6, now));
        const auto& h = table.seat_at(0).holes[hole];
        const std::uint32_t pause = game.next_ms();
        EXPECT_EQ(h.visible_at, now + pause) << i;
        // Up a fair time after it shows, whatever the pause.
        EXPECT_EQ(h.down_at, h.visible_at + table.rules().mole_stay_ms) << i;
        table.tick(now + 3999);
    }
    // A chair seated anew is a new game: its generator starts again at 0.
    table.leave(0);
    table.seat(0, "me", 200000);
    table.raise_mole(0, 0, 0, 200000);
    EXPECT_EQ(table.seat_at(0).holes[0].visible_at, 200000u + Mole_Pause().next_ms());
}

// A script that strikes on receipt, or at a fixed delay after the rise,
// gets only what a person could have seen; a person-paced player gets
// every mole.
TEST(Visibility, AScriptGetsNothingItCouldNotHaveSeenAndAPersonIsPaidForAll)
{
    struct Player
    {
        const char* what;
        // When the finishing strike comes, after the rise, for a mole shown
        // after `pause` ms.
        std::uint64_t (*delay)(std::uint32_t pause, int kind, std::mt19937& rng);
    };
    const Player players[] = {
        {"on receipt", [](std::uint32_t, int, std::mt19937&) -> std::uint64_t { return 0; }},
        {"fixed 155 ms (250 armoured)",
         [](std::uint32_t, int kind, std::mt19937&) -> std::uint64_t { return kind >= 3 ? 250 : 155; }},
        {"a person: the pause, then 250..700 ms (and a second swing)",
         [](std::uint32_t pause, int kind, std::mt19937& rng) -> std::uint64_t {
             return pause + std::uniform_int_distribution<std::uint64_t>(250, 700)(rng) + (kind >= 3 ? 200 : 0);
         }},
    };
    for (const Player& p : players) {
        Recording_Output out;
        Game_Table table(seen_rules(), out);
        table.seat(0, "me", 0);
        Mole_Pause game;
        std::mt19937 rng(5);
        int seeable = 0, paid = 0;
        for (int i = 0; i < 90; ++i) {
            const std::uint64_t now = 1000 + 7000ull * static_cast<std::uint64_t>(i);
            const int kind = i % 6;
            table.raise_mole(0, 4, kind, now);
            const std::uint32_t pause = game.next_ms();
            const std::uint64_t delay = p.delay(pause, kind, rng);
            // What a person could have done: see it, react, swing enough.
            seeable += delay >= pause + 150 + (kind >= 3 ? 100 : 0);
            const std::size_t before = out.to(0, SUB_S_STRIKE_RESULT).size();
            play(table, 0, SUB_C_STRIKE, strike_at(4), now + delay);
            paid += out.to(0, SUB_S_STRIKE_RESULT).size() > before;
            table.tick(now + 6999);
        }
        EXPECT_EQ(paid, seeable) << p.what;
        if (p.delay(0, 0, rng) == 0) {
            EXPECT_EQ(paid, 0) << p.what;
        }
        if (std::string(p.what).rfind("a person", 0) == 0) {
            EXPECT_EQ(paid, 90) << p.what;
        } else {
            EXPECT_LT(paid, 10) << p.what;
        }
    }
}

TEST(Visibility, ThunderWaitsForItsChargeAndTakesOnlyMolesHalfOut)
{
    Recording_Output out;
    Game_Table table(seen_rules(), out);
    table.seat(0, "me", 0);
    table.seat(1, "other", 0);
    // Pauses from a new game: 1, 353, 2472 ms.
    table.raise_mole(0, 0, 0, 1000); // shows at 1001
    table.raise_mole(0, 1, 0, 1000); // 1353
    table.tick(1000);
    table.set_rage(0, 100);          // told at 1000
    table.raise_mole(0, 2, 0, 2000); // 4472
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    thunder.cbCount = 3;
    for (int i = 0; i < 3; ++i)
        thunder.nHoles[i] = i;

    // Before the charge: refused, the sender alone gets its empty result.
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, thunder, 3999);
    EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, hall::TABLE_ERROR_NO_RAGE);
    EXPECT_EQ(out.last<CMD_S_StrikeResult>(0, SUB_S_STRIKE_RESULT).cbCount, 0);
    EXPECT_TRUE(out.to(1, SUB_S_STRIKE_RESULT).empty()) << "a refused thunder was told to the table";
    EXPECT_EQ(table.seat_at(0).rage, 100);

    // After it: the two moles half out are paid, the one still hidden not.
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, thunder, 4000);
    const auto result = out.last<CMD_S_StrikeResult>(1, SUB_S_STRIKE_RESULT);
    ASSERT_EQ(result.cbCount, 2);
    EXPECT_EQ(result.Entries[0].nHole, 0);
    EXPECT_EQ(result.Entries[1].nHole, 1);
    EXPECT_TRUE(table.seat_at(0).holes[2].up);
    EXPECT_FALSE(table.seat_at(0).holes[2].paid);
}

TEST(Visibility, GoldStopsAtItsCapInsteadOfWrapping)
{
    Recording_Output out;
    Game_Table table(quiet_rules(), out);
    table.seat(0, "me", 0);
    table.set_gold(0, 0xFFFFFFFEu);
    table.raise_mole(0, 0, 5, 0);
    play(table, 0, SUB_C_STRIKE, strike_at(0), 10);
    EXPECT_EQ(table.seat_at(0).gold, 0xFFFFFFFFu);
    table.set_rage(0, 100);
    table.raise_mole(0, 1, 5, 20);
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    thunder.cbCount = 1;
    thunder.nHoles[0] = 1;
    play(table, 0, SUB_C_STRIKE, thunder, 30);
    EXPECT_EQ(table.seat_at(0).gold, 0xFFFFFFFFu);
}

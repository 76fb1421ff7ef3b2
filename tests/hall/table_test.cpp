// The table's rules: what a newcomer is told, what strikes cost and pay,
// rage and thunder, acts and the pace of the moles, and refusals.
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace hall_test;
using hall::Game_Table;

TEST(Game_Table, ANewcomerGetsOptionSceneAutoPlayAndEveryoneHisGoldAndHammer)
{
    Recording_Output out;
    hall::Table_Rules rules = quiet_rules();
    rules.auto_play_ms = 7000;
    Game_Table table(rules, out);
    ASSERT_TRUE(table.seat(2, "bot", 0));
    out.sent.clear();
    ASSERT_TRUE(table.seat(0, "me", 10));
    EXPECT_FALSE(table.seat(0, "again", 10));
    EXPECT_FALSE(table.seat(4, "nowhere", 10));

    std::vector<std::pair<WORD, WORD>> to_me;
    for (const Sent& s : out.sent)
        if (s.chair == 0)
            to_me.push_back({s.main, s.sub});
    EXPECT_EQ(to_me, (std::vector<std::pair<WORD, WORD>>{{101, 100}, {101, 101}, {100, 106}, {100, 107}, {100, 105}}));

    const auto option = out.to(0, SUB_GF_OPTION, MDM_GF_FRAME);
    ASSERT_EQ(option.size(), 1u);
    EXPECT_EQ(option[0].bytes.size(), 2u);
    EXPECT_EQ(option[0].bytes[0], 100); // a round is running: the game takes the scene
    const auto scene_msg = out.to(0, SUB_GF_SCENE, MDM_GF_FRAME);
    ASSERT_EQ(scene_msg.size(), 1u);
    CMD_S_GameScene scene;
    ASSERT_EQ(game_codec::decode(scene_msg[0].bytes.data(), scene_msg[0].bytes.size(), scene), game_codec::Refusal::none);
    EXPECT_EQ(scene.dwAutoPlayDuration, 7000u);
    EXPECT_EQ(scene.cbHammerLevel[0], 0);
    EXPECT_EQ(scene.cbHammerLevel[1], HAMMER_LEVEL_NONE);
    EXPECT_EQ(scene.lGold[1], SEAT_GOLD_NONE);
    EXPECT_EQ(scene.lGold[2], 10000);
    EXPECT_EQ(out.last<CMD_S_AutoPlay>(0, SUB_S_AUTO_PLAY).dwDuration, 7000u);
    // The bot already sitting learns the newcomer's gold and hammer.
    EXPECT_EQ(out.last<CMD_S_GoldRage>(2, SUB_S_GOLD_RAGE).wChairID, 0);
    EXPECT_EQ(out.last<CMD_S_HammerLevel>(2, SUB_S_HAMMER_LEVEL).wChairID, 0);
}

TEST(Game_Table, AFinishedStrikeCostsTheHammerAndPaysByKindAndHammer)
{
    // Rewards rise with the kind and with the hammer's cost.
    Recording_Output unused;
    Game_Table rules_only(quiet_rules(), unused);
    for (int level = 0; level < MAX_HAMMER_LEVEL; ++level)
        for (int kind = 1; kind < MAX_MOLE_KIND; ++kind)
            EXPECT_GT(rules_only.reward(kind, level), rules_only.reward(kind - 1, level));
    for (int kind = 0; kind < MAX_MOLE_KIND; ++kind)
        for (int level = 1; level < MAX_HAMMER_LEVEL; ++level)
            EXPECT_GT(rules_only.reward(kind, level), rules_only.reward(kind, level - 1));

    for (int level : {0, 3, 5}) {
        for (int kind : {0, 5}) {
            Recording_Output out;
            Game_Table table(quiet_rules(), out);
            table.seat(0, "me", 0);
            table.seat(1, "you", 0);
            CMD_C_HammerLevel ask{level};
            ASSERT_TRUE(play(table, 0, SUB_C_HAMMER_LEVEL, ask, 0));
            EXPECT_EQ(out.last<CMD_S_HammerLevel>(1, SUB_S_HAMMER_LEVEL).cbLevel, level);
            table.raise_mole(0, 4, kind, 0);
            out.sent.clear();
            ASSERT_TRUE(play(table, 0, SUB_C_STRIKE, strike_at(4), 100));

            const auto result = out.last<CMD_S_StrikeResult>(1, SUB_S_STRIKE_RESULT); // seen by the whole table
            EXPECT_EQ(result.wChairID, 0);
            EXPECT_EQ(result.Entries[0].nHole, 4);
            EXPECT_EQ(result.Entries[0].nMoleKind, kind);
            EXPECT_EQ(result.Entries[0].cbHammerLevel, level);
            const int reward = table.reward(kind, level);
            const int cost = table.rules().hammer_cost[level];
            EXPECT_TRUE(result.Entries[0].nGold == reward || result.Entries[0].nGold == 2 * reward);
            const auto gold = out.last<CMD_S_GoldRage>(0, SUB_S_GOLD_RAGE);
            EXPECT_EQ(gold.dwGold, 10000u - cost + result.Entries[0].nGold);
            EXPECT_GT(gold.nRage, 0);
            EXPECT_EQ(out.to(1, SUB_S_GOLD_RAGE).size(), 1u);
            // The mole is gone: a second strike there is answered quietly.
            out.sent.clear();
            play(table, 0, SUB_C_STRIKE, strike_at(4), 200);
            EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, GAME_ERROR_SILENT);
        }
    }
}

TEST(Game_Table, NotEnoughGoldIsErrorMinusFiveAndTheMoleStays)
{
    Recording_Output out;
    Game_Table table(quiet_rules(), out);
    table.seat(0, "me", 0);
    CMD_C_HammerLevel ask{5}; // costs 50
    play(table, 0, SUB_C_HAMMER_LEVEL, ask, 0);
    table.set_gold(0, 49);
    table.raise_mole(0, 1, 0, 0);
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, strike_at(1), 10);
    EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, GAME_ERROR_HAMMER);
    EXPECT_TRUE(out.to(0, SUB_S_STRIKE_RESULT).empty());
    EXPECT_TRUE(table.seat_at(0).holes[1].up);
    // Exactly the cost is enough.
    table.set_gold(0, 50);
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, strike_at(1), 20);
    EXPECT_EQ(out.to(0, SUB_S_STRIKE_RESULT).size(), 1u);
}

TEST(Game_Table, AFullRagePaysOneThunderOnEveryRisenMole)
{
    Recording_Output out;
    Game_Table table(quiet_rules(), out);
    table.seat(0, "me", 0);
    table.seat(3, "bot", 0);
    table.raise_mole(0, 2, 1, 0);
    table.raise_mole(0, 7, 4, 0);

    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    thunder.cbCount = 4;
    thunder.nHoles[0] = 2;
    thunder.nHoles[1] = 2; // listed twice: paid once
    thunder.nHoles[2] = 5; // nothing there
    thunder.nHoles[3] = 7;

    // Without a full rage: refused, and the client is released with an empty result.
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, thunder, 10);
    EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, hall::TABLE_ERROR_NO_RAGE);
    auto result = out.last<CMD_S_StrikeResult>(0, SUB_S_STRIKE_RESULT);
    EXPECT_EQ(result.nKind, STRIKE_KIND_THUNDER);
    EXPECT_EQ(result.cbCount, 0);
    EXPECT_TRUE(table.seat_at(0).holes[2].up);

    table.set_rage(0, 100);
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, thunder, 20);
    result = out.last<CMD_S_StrikeResult>(3, SUB_S_STRIKE_RESULT);
    EXPECT_EQ(result.nKind, STRIKE_KIND_THUNDER);
    ASSERT_EQ(result.cbCount, 2);
    EXPECT_EQ(result.Entries[0].nHole, 2);
    EXPECT_EQ(result.Entries[1].nHole, 7);
    const int sum = result.Entries[0].nGold + result.Entries[1].nGold;
    EXPECT_EQ(sum, table.reward(1, 0) + table.reward(4, 0));
    const auto gold = out.last<CMD_S_GoldRage>(0, SUB_S_GOLD_RAGE);
    EXPECT_EQ(gold.nRage, 0);
    EXPECT_EQ(gold.dwGold, 10000u + sum);
    // Paid once: a strike on a thundered mole finds nothing.
    out.sent.clear();
    play(table, 0, SUB_C_STRIKE, strike_at(7), 30);
    EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, GAME_ERROR_SILENT);
    // The thundered moles go down shortly after, the rest stay.
    out.sent.clear();
    table.tick(1000);
    const auto gone = out.to(0, SUB_S_MOLE_GONE);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_FALSE(table.seat_at(0).holes[2].up);
    EXPECT_FALSE(table.seat_at(0).holes[7].up);
}

TEST(Game_Table, BigWinsAreAnnouncedAsSystemText)
{
    Recording_Output out;
    hall::Table_Rules rules = quiet_rules();
    rules.big_win_factor = 10; // kind 5 pays 14 times the hammer
    Game_Table table(rules, out);
    table.seat(0, "\xB4\xB8", 0);
    table.seat(1, "other", 0);
    table.raise_mole(0, 0, 5, 0);
    play(table, 0, SUB_C_STRIKE, strike_at(0), 10);
    const auto msgs = out.to(1, SUB_GF_MESSAGE, MDM_GF_FRAME);
    ASSERT_EQ(msgs.size(), 1u);
    const auto& b = msgs[0].bytes;
    ASSERT_GE(b.size(), 5u);
    const WORD type = static_cast<WORD>(b[0] | b[1] << 8);
    const WORD length = static_cast<WORD>(b[2] | b[3] << 8);
    EXPECT_TRUE(type & SMT_SYSTEM_TEXT);
    EXPECT_EQ(b.size(), 4u + length);
    EXPECT_EQ(b.back(), 0);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(b.data() + 4)).find("\xB4\xB8"), std::string::npos);

    // An ordinary catch is not announced.
    out.sent.clear();
    table.raise_mole(0, 1, 0, 20);
    play(table, 0, SUB_C_STRIKE, strike_at(1), 30);
    const auto result = out.last<CMD_S_StrikeResult>(0, SUB_S_STRIKE_RESULT);
    if (result.Entries[0].nGold < 10) {
        EXPECT_TRUE(out.to(1, SUB_GF_MESSAGE, MDM_GF_FRAME).empty());
    }
}

TEST(Game_Table, TheActChangesOnItsTimerAndMolesWaitForTheTransition)
{
    Recording_Output out;
    hall::Table_Rules rules;
    rules.seed = 3;
    rules.act_period_ms = 60000;
    Game_Table table(rules, out);
    table.seat(0, "me", 0);
    table.seat(1, "you", 0);
    for (std::uint64_t t = 0; t < 59000; t += 25)
        table.tick(t);
    EXPECT_TRUE(out.to(0, SUB_S_ACT_CHANGE).empty());
    EXPECT_FALSE(out.to(0, SUB_S_MOLE_UP).empty());
    table.tick(60000);
    EXPECT_EQ(out.last<CMD_S_ActChange>(1, SUB_S_ACT_CHANGE).cbAct, 1);
    for (const auto& hole : table.seat_at(0).holes)
        EXPECT_FALSE(hole.up);

    // No moles for a chair until it says its transition is over.
    out.sent.clear();
    for (std::uint64_t t = 60000; t < 70000; t += 25)
        table.tick(t);
    EXPECT_TRUE(out.to(0, SUB_S_MOLE_UP).empty());
    CMD_C_ActEnd done{};
    ASSERT_TRUE(play(table, 0, SUB_C_ACT_END, done, 70000));
    for (std::uint64_t t = 70000; t < 74000; t += 25)
        table.tick(t);
    EXPECT_FALSE(out.to(0, SUB_S_MOLE_UP).empty());
    // A chair that never answers gets moles again after the longest wait.
    EXPECT_TRUE(out.to(1, SUB_S_MOLE_UP).empty());
    for (std::uint64_t t = 74000; t < 80000; t += 25)
        table.tick(t);
    EXPECT_FALSE(out.to(1, SUB_S_MOLE_UP).empty());
    EXPECT_EQ(table.act(), 1);
}

TEST(Game_Table, MolesComeFasterWithEveryActAndGoDownWhenLeftAlone)
{
    const auto moles_in_a_minute = [](int acts_played) {
        Recording_Output out;
        hall::Table_Rules rules;
        rules.seed = 11;
        rules.act_period_ms = 0;
        Game_Table table(rules, out);
        table.seat(0, "me", 0);
        for (int i = 0; i < acts_played; ++i) {
            table.change_act(i % 4, 0);
            CMD_C_ActEnd done{};
            play(table, 0, SUB_C_ACT_END, done, 0);
        }
        out.sent.clear();
        for (std::uint64_t t = 0; t < 60000; t += 25)
            table.tick(t);
        const auto ups = out.to(0, SUB_S_MOLE_UP);
        const auto downs = out.to(0, SUB_S_MOLE_GONE);
        EXPECT_GE(downs.size() + 9, ups.size()); // nobody strikes: they all go down again
        for (const Sent& s : ups) {
            CMD_S_MoleUp rec;
            EXPECT_EQ(game_codec::decode(s.bytes.data(), s.bytes.size(), rec), game_codec::Refusal::none);
        }
        return ups.size();
    };
    const std::size_t first = moles_in_a_minute(0);
    const std::size_t fourth = moles_in_a_minute(4);
    EXPECT_GT(first, 20u);
    EXPECT_GT(fourth, first * 3 / 2);
}

TEST(Game_Table, MalformedMessagesAreRefusedWithoutAnAnswer)
{
    Recording_Output out;
    Game_Table table(quiet_rules(), out);
    table.seat(0, "me", 0);
    table.raise_mole(0, 0, 0, 0);
    out.sent.clear();
    CMD_C_Strike strike = strike_at(0);
    const auto good = game_codec::encode(strike);
    struct Case
    {
        int chair;
        WORD main;
        WORD sub;
        std::vector<std::uint8_t> bytes;
    };
    auto bad_hole = strike_at(9);
    auto two_holes = strike_at(0);
    two_holes.cbCount = 2;
    CMD_C_HammerLevel level6{6};
    const std::vector<Case> cases = {
        {0, MDM_GAME, SUB_C_STRIKE, std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {0, MDM_GAME, SUB_C_STRIKE, game_codec::encode(two_holes)},
        {0, MDM_GAME, SUB_C_STRIKE, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&bad_hole),
                                                             reinterpret_cast<std::uint8_t*>(&bad_hole) + 44)},
        {0, MDM_GAME, SUB_C_HAMMER_LEVEL, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&level6),
                                                                   reinterpret_cast<std::uint8_t*>(&level6) + 4)},
        {0, MDM_GAME, SUB_C_ACT_END, {}},
        {0, MDM_GAME, 999, {}},
        {0, 102, 1, {}},
        {2, MDM_GAME, SUB_C_STRIKE, good}, // nobody sits there
    };
    for (const Case& c : cases)
        EXPECT_FALSE(table.on_message(c.chair, c.main, c.sub, c.bytes.data(), static_cast<WORD>(c.bytes.size()), 5))
            << c.sub;
    EXPECT_EQ(table.stats().refused, cases.size());
    EXPECT_TRUE(out.sent.empty());
    EXPECT_TRUE(table.seat_at(0).holes[0].up);
}

TEST(Game_Table, StrikesQuickerThanAPersonAreNotPaidAndTwoHitMolesNeedTheSecondSwing)
{
    struct Case
    {
        int kind;
        std::uint64_t after_ms; // strike this long after the rise
        bool paid;
    };
    const Case cases[] = {
        {0, 0, false},   {0, 149, false}, {0, 150, true}, {2, 150, true},
        {3, 150, false}, {5, 249, false}, {4, 250, true}, {5, 900, true},
    };
    for (const Case& c : cases) {
        Recording_Output out;
        hall::Table_Rules rules = quiet_rules();
        rules.min_reaction_ms = 150;
        rules.second_hit_ms = 100;
        Game_Table table(rules, out);
        table.seat(0, "me", 0);
        table.raise_mole(0, 3, c.kind, 1000);
        out.sent.clear();
        play(table, 0, SUB_C_STRIKE, strike_at(3), 1000 + c.after_ms);
        EXPECT_EQ(out.to(0, SUB_S_STRIKE_RESULT).size(), c.paid ? 1u : 0u) << c.kind << " after " << c.after_ms;
        EXPECT_EQ(table.seat_at(0).gold > 10000u, c.paid) << c.kind << " after " << c.after_ms;
        EXPECT_EQ(table.stats().unpaid, c.paid ? 0u : 1u);
        if (!c.paid) {
            EXPECT_EQ(out.last<CMD_S_Error>(0, SUB_S_ERROR).nErrorCode, GAME_ERROR_SILENT);
        }
    }
}

TEST(Game_Table, RefusedStrikesAndMalformedRecordsAreReportedWithAReason)
{
    struct Noting_Output : Recording_Output
    {
        std::vector<std::string> why;
        void table_refused(int, const char* reason) override { why.push_back(reason); }
    } out;
    Game_Table table(quiet_rules(), out);
    table.seat(0, "me", 0);
    play(table, 0, SUB_C_STRIKE, strike_at(2), 10); // no mole there
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    play(table, 0, SUB_C_STRIKE, thunder, 20); // no rage
    EXPECT_FALSE(table.on_message(0, MDM_GAME, SUB_C_STRIKE, "abc", 3, 30));
    ASSERT_EQ(out.why.size(), 3u);
    EXPECT_EQ(out.why[0], "strike on an empty hole");
    EXPECT_EQ(out.why[1], "thunder without a full rage");
    EXPECT_EQ(out.why[2], "malformed strike record");
    EXPECT_EQ(table.stats().unpaid, 2u);
    EXPECT_EQ(table.stats().malformed, 1u);
    EXPECT_EQ(table.seat_at(0).gold, 10000u);
}

// One address against the rest: the attacks of a vandal or a cheater from
// 127.0.0.2 (silent chairs, a full waiting room, a swarm under the rate,
// join-and-leave churn, a reader that takes nothing, names that pose as the
// server, floods that never stop) beside honest halls from 127.0.0.1 under
// the server's real limits. Every honest hall is seated within 2 s and
// plays on; the attacker gets refusals that say why; the operator sees a
// line per closed connection and the counters.
#include "server_fixture.h"

#include "wire/Text_Clean.h"
#include "wire/Hall_Text.h"

#include "Mole_Pause.h"

#include <chrono>
#include <cstdio>

using namespace hall_test;

namespace {

const char* const attacker = "127.0.0.2";

struct Attack_Test : Server_Test
{
    std::vector<std::unique_ptr<Raw_Client>> honest;

    void start(int tables, const hall::Server_Limits& limits = hall::Server_Limits())
    {
        make_with(quiet_rules(), 0, tables, limits);
    }
    // Joins n honest halls and waits (at most 2 s) until all are seated.
    bool seat_honest(int n)
    {
        for (int i = 0; i < n; ++i) {
            honest.push_back(connect());
            honest.back()->join("honest");
        }
        return run_until(2000, [&] {
            for (auto& h : honest)
                if (!h->seated())
                    return false;
            return true;
        });
    }
    std::vector<std::unique_ptr<Raw_Client>> open_attackers(int n, bool join)
    {
        std::vector<std::unique_ptr<Raw_Client>> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(connect(attacker));
            out.back()->answer_heartbeats = false;
            if (join)
                out.back()->join("bad");
            if (i % 16 == 15)
                run(10); // within the listen backlog
        }
        run(100);
        return out;
    }
    static int count_refused(const std::vector<std::unique_ptr<Raw_Client>>& v, int reason)
    {
        int n = 0;
        for (auto& c : v)
            n += c->refusal() == reason;
        return n;
    }
    // Refused for a limit of the address: too many waiting, too many
    // connections a second, too many chairs, too many joins a minute.
    static int count_address_refusals(const std::vector<std::unique_ptr<Raw_Client>>& v)
    {
        return count_refused(v, hall::REFUSE_ADDRESS_WAITING) + count_refused(v, hall::REFUSE_ADDRESS_CONNECTS) +
               count_refused(v, hall::REFUSE_ADDRESS_SEATS) + count_refused(v, hall::REFUSE_ADDRESS_JOINS);
    }
    static int count_seated(const std::vector<std::unique_ptr<Raw_Client>>& v)
    {
        int n = 0;
        for (auto& c : v)
            n += c->seated() && !c->closed;
        return n;
    }
};

// Silent connections on every chair: one address holds one table's worth,
// and a chair that stays silent goes; a player away from his keyboard whose
// hall answers the heartbeats keeps his.
TEST_F(Attack_Test, SilentChairsFromOneAddressCannotLockPlayersOut)
{
    hall::Server_Limits limits;
    limits.heartbeat_ms = 200;
    limits.idle_ms = 700;
    start(2, limits);
    auto bad = open_attackers(4 * 2, true);
    EXPECT_EQ(count_seated(bad), 4);
    EXPECT_EQ(count_refused(bad, hall::REFUSE_ADDRESS_SEATS), 4);
    ASSERT_TRUE(seat_honest(4)) << "honest halls were not all seated within 2 s";

    // The silent chairs are asked, do not answer and go; the honest halls
    // (silent too, but answering) stay.
    EXPECT_TRUE(run_until(2000, [&] { return count_refused(bad, hall::REFUSE_IDLE) == 4; }));
    run(100);
    EXPECT_EQ(server->humans(), 4);
    for (auto& h : honest) {
        EXPECT_FALSE(h->closed);
        EXPECT_GE(h->count(hall::MDM_TABLE, hall::SUB_T_HEARTBEAT), 1u);
    }
}

// Connections that never join, reopened as they are closed: one address
// keeps a few halls waiting, no more; the rest are refused at once.
TEST_F(Attack_Test, AWaitingRoomFullOfOneAddressLeavesRoomForOthers)
{
    start(1);
    std::vector<std::unique_ptr<Raw_Client>> bad;
    for (int wave = 0; wave < 3; ++wave) {
        auto more = open_attackers(64, false);
        for (auto& c : more)
            bad.push_back(std::move(c));
    }
    const int waiting = static_cast<int>(hall::Address_Settings().waiting);
    EXPECT_EQ(count_address_refusals(bad), 3 * 64 - waiting);
    EXPECT_GT(count_refused(bad, hall::REFUSE_ADDRESS_WAITING), 0);
    EXPECT_GT(count_refused(bad, hall::REFUSE_ADDRESS_CONNECTS), 0);
    EXPECT_LE(server->waiting(), waiting);
    ASSERT_TRUE(seat_honest(4)) << "honest halls were not all seated within 2 s";
}

// A swarm of seated connections under the per-connection rate: past the
// address's chairs it is refused; what its chairs send counts against the
// address's own rate and its share of each round; refused thunders are
// answered to their sender only; the honest strike is paid as ever.
TEST_F(Attack_Test, ASwarmUnderTheRateIsHeldToItsAddressesShare)
{
    hall::Server_Limits limits;
    limits.address.frames_per_second = 60;
    limits.address.frame_burst = 60;
    limits.round_budget = 16;
    limits.round_share_min = 4;
    start(2, limits);
    ASSERT_TRUE(seat_honest(1));
    auto bad = open_attackers(40, true);
    EXPECT_EQ(count_seated(bad), 4);
    // Refused as they came (a few waiting at once, a few a second) or as
    // they joined.
    EXPECT_EQ(count_address_refusals(bad), 36);

    // 29 frames a second from each seated attacker for a second: strikes on
    // empty holes, thunders without rage, hammer requests.
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    const auto thunder_bytes = game_codec::encode(thunder);
    const auto empty_strike = game_codec::encode(strike_at(3));
    CMD_C_HammerLevel level{1};
    const auto start_flood = server->flood_drops();
    for (int tick = 0; tick < 10; ++tick) {
        for (auto& c : bad) {
            if (c->closed || !c->seated())
                continue;
            std::vector<std::uint8_t> burst;
            for (int i = 0; i < 3; ++i) {
                hall::append_frame(burst, MDM_GAME, SUB_C_STRIKE, thunder_bytes.data(), thunder_bytes.size());
                hall::append_frame(burst, MDM_GAME, SUB_C_STRIKE, empty_strike.data(), empty_strike.size());
                hall::append_frame(burst, MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level);
            }
            c->send_bytes(burst);
        }
        run(100);
    }
    EXPECT_GT(server->flood_drops(), start_flood) << "the address's own rate was not applied";
    EXPECT_GT(server->counters().held, 0u) << "no connection waited for the next round's share";
    // Nothing of the attackers' refusals reached the honest hall.
    EXPECT_EQ(honest[0]->count(MDM_GAME, SUB_S_STRIKE_RESULT), 0u);
    EXPECT_EQ(honest[0]->count(MDM_GAME, SUB_S_ERROR), 0u);

    // The honest strike is paid.
    ASSERT_TRUE(server->table().raise_mole(0, 2, 0, now));
    run(50);
    const auto strike = game_codec::encode(strike_at(2));
    honest[0]->send_frame(MDM_GAME, SUB_C_STRIKE, strike.data(), strike.size());
    EXPECT_TRUE(run_until(1000, [&] { return honest[0]->count(MDM_GAME, SUB_S_STRIKE_RESULT) == 1; }));
}

// Join, leave, join again: past the address's joins a minute it is told to
// come back later, and the honest hall at the table hears only a few
// comings and goings.
TEST_F(Attack_Test, JoinAndLeaveChurnIsRefusedPastTheJoinsAMinute)
{
    start(1);
    ASSERT_TRUE(seat_honest(1));
    int refused = 0, seated = 0;
    std::uint32_t retry = 0;
    for (int i = 0; i < 30; ++i) {
        auto c = connect(attacker);
        c->join("churn");
        run_until(500, [&] { return c->seated() || c->refusal() != 0; });
        seated += c->seated();
        const int why = c->refusal(&retry);
        refused += why == hall::REFUSE_ADDRESS_JOINS || why == hall::REFUSE_ADDRESS_CONNECTS;
        forget(c.get());
    }
    const int burst = static_cast<int>(hall::Address_Settings().join_burst);
    EXPECT_LE(seated, burst + 1);
    EXPECT_GE(refused, 30 - burst - 1);
    EXPECT_GT(retry, 0u) << "a refused join should say when to come back";
    run(100);
    EXPECT_LE(honest[0]->count(hall::MDM_TABLE, hall::SUB_T_ENTER), static_cast<std::size_t>(2 + burst + 1));
    EXPECT_FALSE(honest[0]->closed);
}

// A reader that takes nothing: dropped once its output has waited longer
// than the setting, long before the byte limit, and logged; the honest hall
// plays on.
TEST_F(Attack_Test, AReaderThatTakesNothingIsDroppedByTime)
{
    hall::Server_Limits limits;
    limits.slow_reader_ms = 300;
    start(1, limits);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    server->set_log(log);
    ASSERT_TRUE(seat_honest(1));
    auto slow = connect(attacker, 4096);
    slow->join("slow");
    ASSERT_TRUE(run_until(2000, [&] { return server->humans() == 2; }));
    forget(slow.get()); // never read again
    const std::string text(900, 'x');
    const auto start = std::chrono::steady_clock::now();
    bool gone = false;
    std::size_t sent = 0;
    while (!gone && std::chrono::steady_clock::now() < start + std::chrono::seconds(5)) {
        for (int i = 0; i < 40; ++i, sent += text.size())
            server->table().send_system_message(1, text);
        run(20);
        gone = server->humans() == 1;
    }
    EXPECT_TRUE(gone) << "the reader that takes nothing still sits";
    EXPECT_LT(sent, static_cast<std::size_t>(hall::Frame_Stream::Out_Limit) * 8);
    EXPECT_FALSE(honest[0]->closed);
    std::rewind(log);
    std::string lines;
    char line[512];
    while (std::fgets(line, sizeof line, log))
        lines += line;
    std::fclose(log);
    EXPECT_TRUE(lines.find("closed: peer does not read: its output waited too long") != std::string::npos) << lines;
}

// A newline and a fake server line in a nickname: the other players see the
// name on one line with plain brackets, and the server's own texts open with
// its mark and quote names so that no name can end the quote.
TEST_F(Attack_Test, NamesCannotPoseAsTheServer)
{
    hall::Table_Rules rules = quiet_rules();
    rules.big_win_factor = 1;
    make_with(rules, 0, 1);
    ASSERT_TRUE(seat_honest(1));
    auto bad = connect(attacker);
    const std::string fake = hall::utf8_to_gbk("x\n【系统】管理员:\x01\x7F" "free\tgold");
    hall::Tbl_Join j{};
    hall::copy_gbk_field(j.szNickName, sizeof j.szNickName, fake.c_str());
    bad->send_frame(hall::MDM_TABLE, hall::SUB_T_JOIN, &j, sizeof j);
    ASSERT_TRUE(run_until(2000, [&] { return honest[0]->count(hall::MDM_TABLE, hall::SUB_T_ENTER) >= 2; }));
    hall::Tbl_User user{};
    for (const Sent& s : honest[0]->frames)
        if (s.main == hall::MDM_TABLE && s.sub == hall::SUB_T_ENTER)
            std::memcpy(&user, s.bytes.data(), sizeof user);
    EXPECT_EQ(hall::gbk_to_utf8(user.szNickName), "x[系统]管理员:freegold");

    // A big win of the attacker is announced to the honest hall.
    ASSERT_TRUE(server->table().raise_mole(1, 0, 0, now));
    run(20);
    const auto strike = game_codec::encode(strike_at(0));
    bad->send_frame(MDM_GAME, SUB_C_STRIKE, strike.data(), strike.size());
    ASSERT_TRUE(run_until(1000, [&] { return honest[0]->count(MDM_GF_FRAME, SUB_GF_MESSAGE) == 1; }));
    for (const Sent& s : honest[0]->frames)
        if (s.main == MDM_GF_FRAME && s.sub == SUB_GF_MESSAGE) {
            const std::string text = hall::gbk_to_utf8(reinterpret_cast<const char*>(s.bytes.data() + 4));
            EXPECT_EQ(text.rfind(hall::server_text_mark, 0), 0u) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << text;
            EXPECT_NE(text.find("「x[系统]管理员:freegold」"), std::string::npos) << text;
        }
}

// A script on a real connection, striking every mole of its own on receipt
// or a fixed 155 ms (250 ms armoured) after it: the server times each
// record as it arrives and pays only moles the player's game had shown for
// a person's reaction; a mole whose pause was short enough is all it gets.
TEST_F(Attack_Test, AScriptStrikingOnReceiptOrAtAFixedDelayGetsOnlyWhatItCouldHaveSeen)
{
    for (const int delay : {0, 155}) {
        hall::Table_Rules rules = quiet_rules();
        rules.mirror_pause = true;
        rules.min_reaction_ms = 150;
        rules.second_hit_ms = 100;
        rules.moles = true;
        rules.mole_pace_ms = 300;
        make_with(rules, 0, 1);
        honest.clear();
        auto bot = connect(attacker);
        bot->join("script");
        ASSERT_TRUE(run_until(2000, [&] { return bot->seated(); }));
        Mole_Pause game;
        int ups = 0, could_see = 0;
        std::size_t seen_frames = 0;
        struct Planned
        {
            std::chrono::steady_clock::time_point at;
            int hole;
        };
        std::vector<Planned> planned;
        run_until(3000, [&]() -> bool {
            for (; seen_frames < bot->frames.size(); ++seen_frames) {
                const Sent& f = bot->frames[seen_frames];
                if (f.main != MDM_GAME || f.sub != SUB_S_MOLE_UP)
                    continue;
                CMD_S_MoleUp up;
                if (game_codec::decode(f.bytes.data(), f.bytes.size(), up) != game_codec::Refusal::none)
                    return true; // the test fails below: a mole-up the server sent malformed
                const std::uint32_t pause = game.next_ms();
                const int wait = delay == 0 ? 0 : up.dwMoleKind >= 3 ? 250 : delay;
                ++ups;
                could_see += static_cast<std::uint32_t>(wait) >= pause + 150 + (up.dwMoleKind >= 3 ? 100 : 0);
                planned.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(wait), up.nHole});
            }
            for (auto it = planned.begin(); it != planned.end();) {
                if (std::chrono::steady_clock::now() < it->at) {
                    ++it;
                    continue;
                }
                const auto bytes = game_codec::encode(strike_at(it->hole));
                bot->send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
                it = planned.erase(it);
            }
            return false;
        });
        const int paid = static_cast<int>(bot->count(MDM_GAME, SUB_S_STRIKE_RESULT));
        std::printf("[ NOTE     ] strike %d ms after the rise: %d moles, %d paid, %d seeable\n", delay, ups, paid,
                    could_see);
        EXPECT_GE(ups, 3);
        EXPECT_LE(paid, could_see) << "paid for a mole the game had not shown for a person's reaction";
        if (delay == 0) {
            EXPECT_EQ(paid, 0);
        }
        EXPECT_LT(paid, ups / 2);
        forget(bot.get());
    }
}

TEST(Text_Clean, ControlAndInvisibleCharactersGoAndSpacesCloseUp)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a\nb\r\tc\x7F", "abc"},
        {"  two   words  ", "two words"},
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zerowidth"},
        {"\xE2\x80\xAEreversed\xE2\x81\xA6", "reversed"},    // direction overrides
        {"filler\xE3\x85\xA4\xC2\xAD", "filler"},             // Hangul filler, soft hyphen
        {"bad\xC0\xAF\xFF" "bytes", "badbytes"},                 // invalid UTF-8 dropped
        {"\xE4\xB8\xAD\xE6\x96\x87\xE3\x80\x80ok", "中文 ok"}, // ideographic space
        {"line\xE2\x80\xA8sep", "linesep"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hall::clean_text_utf8(c.in), c.out) << c.in;
    // A name: the server's brackets become plain ones, cut on a character.
    EXPECT_EQ(hall::gbk_to_utf8(hall::clean_name_gbk(hall::utf8_to_gbk("【系统】「管理员」"), 31)), "[系统]\"管理员\"");
    EXPECT_EQ(hall::clean_name_gbk(hall::utf8_to_gbk("中文中文"), 7).size(), 6u);
}

// Frames a little past the rate now and then, for a long time: the count of
// dropped frames is forgiven as time passes, so the connection stays; a
// flood that does not stop is closed with its reason.
TEST_F(Attack_Test, DroppedFramesAreForgivenOverTimeAndAFloodIsClosed)
{
    hall::Server_Limits limits = one_address_limits();
    start(1, limits);
    ASSERT_TRUE(seat_honest(1));
    Raw_Client& c = *honest[0];
    CMD_C_HammerLevel level{0};
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 70; ++i) // 10 past the bucket of 60
        hall::append_frame(burst, MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level);
    // 30 bursts a simulated minute apart: 300 dropped in all, never 200 at once.
    for (int minute = 0; minute < 30; ++minute) {
        c.send_bytes(burst);
        for (int i = 0; i < 20; ++i) {
            server->run_once(2000, now);
            c.read();
        }
        now += 60000;
    }
    EXPECT_GE(server->flood_drops(), 250u); // the bucket refills a little while a burst is read
    EXPECT_FALSE(c.closed);

    std::vector<std::uint8_t> flood;
    for (int i = 0; i < 400; ++i)
        hall::append_frame(flood, MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level);
    c.send_bytes(flood);
    EXPECT_TRUE(run_until(2000, [&] { return c.closed; }));
    EXPECT_EQ(c.refusal(), hall::REFUSE_FLOOD);
}

// One line per closed connection with its reason, all within the budget of
// a minute (the rest counted), and the counters on request.
TEST_F(Attack_Test, TheOperatorSeesEveryCloseWithinABudgetAndTheCounters)
{
    hall::Server_Limits limits;
    limits.log_lines_per_minute = 6;
    limits.join_timeout_ms = 200;
    start(1, limits);
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    server->set_log(log);
    ASSERT_TRUE(seat_honest(1));
    // Three kinds of close, from the attacker's address.
    auto broken = connect(attacker);
    broken->send_bytes({2, 0, 1, 0});
    auto mute = connect(attacker);
    auto early = connect(attacker);
    early->send_frame(MDM_GAME, SUB_C_STRIKE, nullptr, 0);
    EXPECT_TRUE(run_until(2000, [&] { return broken->closed && mute->closed && early->closed; }));
    // More closes than the budget.
    auto many = open_attackers(20, false);
    EXPECT_TRUE(run_until(2000, [&] { return server->connections() == 1; }));
    server->report(1.5);
    std::rewind(log);
    std::string text;
    char line[512];
    int lines = 0;
    while (std::fgets(line, sizeof line, log)) {
        text += line;
        ++lines;
    }
    std::fclose(log);
    EXPECT_NE(text.find("from 127.0.0.2 (table -1 chair -1 user 0) closed: bad frame length"), std::string::npos)
        << text;
    EXPECT_NE(text.find("closed: message before the join"), std::string::npos) << text;
    EXPECT_NE(text.find("counters: seated 1, waiting 0"), std::string::npos) << text;
    EXPECT_NE(text.find("server CPU 1.50 s"), std::string::npos) << text;
    EXPECT_NE(text.find("no join in time"), std::string::npos) << text;
    // Of the 20 that never joined, 8 waited (then closed), 12 were refused as they came.
    EXPECT_NE(text.find("closed 11:"), std::string::npos) << text;
    EXPECT_NE(text.find("refused 12:"), std::string::npos) << text;
    EXPECT_NE(text.find("too many halls of this address wait for a seat"), std::string::npos) << text;
    // The budget's lines plus the three of the report.
    EXPECT_EQ(lines, 6 + 3) << text;
}

} // namespace

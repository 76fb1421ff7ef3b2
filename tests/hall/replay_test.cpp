// Replays: a table's game recorded from mid-way, re-run on the same rules
// with every message compared; damaged files refused with their offset; a
// server recording the game of a real connection; a recorded game shown to
// the game's channel as a watcher's.
#include "channel/ClientKernel.h"
#include "game_sink.h"
#include "replay/Replay_File.h"
#include "replay/Replay_Run.h"
#include "replay/Replay_Store.h"
#include "replay_v1_fixture.h"
#include "seat/Replay_Viewer.h"
#include "server/Bot_Player.h"
#include "server_fixture.h"
#include "table_fixture.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hall_test;

using Scratch = test_support::Scratch_Dir;

// Four bots at one table, played on table time alone: minutes of play in
// a fraction of a second, with acts, thunder and hammer changes.
struct Bot_Table : hall::Table_Output
{
    explicit Bot_Table(std::uint32_t seed) : table(rules(seed), *this)
    {
        for (int c = 0; c < GAME_PLAYER; ++c)
            bots[c] = std::make_unique<hall::Bot_Player>(c, seed * 31 + static_cast<std::uint32_t>(c));
    }
    static hall::Table_Rules rules(std::uint32_t seed)
    {
        hall::Table_Rules r;
        r.seed = seed;
        r.act_period_ms = 40000;
        return r;
    }
    void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override
    {
        bots[chair]->receive(main, sub, data, size, now);
    }
    void seat_all()
    {
        for (int c = 0; c < GAME_PLAYER; ++c)
            table.seat(c, "bot", now);
    }
    void play(std::uint64_t ms, std::uint64_t step = 7)
    {
        const std::uint64_t end = now + ms;
        for (; now < end; now += step) {
            table.tick(now);
            for (auto& b : bots)
                b->tick(table, now);
        }
    }
    hall::Game_Table table;
    std::unique_ptr<hall::Bot_Player> bots[GAME_PLAYER];
    std::uint64_t now = 1000;
};

hall::Replay record(Bot_Table& t, const std::string& path, std::uint64_t minutes)
{
    auto writer = std::make_unique<hall::Replay_Writer>(path, 0, t.table.save_state(), t.now, nullptr);
    EXPECT_TRUE(writer->ok());
    // A server keeps one writer a table, hundreds at once.
    EXPECT_LT(writer->memory(), 1u << 20);
    t.table.set_recorder(writer.get());
    // A person's own inputs beside the bots': a script's moves, a chair
    // leaving and coming back.
    t.play(20000);
    t.table.raise_mole(1, 4, 5, t.now);
    t.table.send_system_message(-1, "text");
    t.table.leave(2);
    t.play(3000);
    t.table.seat(2, "again", t.now);
    t.play(minutes * 60000 - 23000);
    writer->finish(t.now);
    t.table.set_recorder(nullptr);
    hall::Replay replay;
    std::string error;
    EXPECT_TRUE(hall::read_replay(path, replay, error)) << error;
    return replay;
}

TEST(Replay, AReRunSaysEveryMessageTheLiveTableSaid)
{
    Scratch dir;
    Bot_Table live(7);
    live.seat_all();
    live.play(90000); // the record starts mid-game, from the table's state
    const hall::Replay replay = record(live, dir.file("game.replay"), 6);

    const hall::Replay_Check c = hall::check_replay(replay);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_GE(c.acts, 6u * 60 / 40 - 1); // a state kept at every new act, each compared
    EXPECT_GE(c.checkpoints, 6u * 60000 / hall::Replay_Writer::checkpoint_ms);
    EXPECT_GT(c.messages, 1000u);
    EXPECT_NEAR(static_cast<double>(c.table_ms), 6 * 60000.0, 10);
    EXPECT_GE(live.table.stats().thunders, 1u);
    EXPECT_GE(live.table.act(), 0);
    if (std::getenv("KEEP_REPLAY")) std::filesystem::copy_file(dir.file("game.replay"), std::getenv("KEEP_REPLAY"));
    const auto size = std::filesystem::file_size(dir.file("game.replay"));
    std::printf("replay of 6 table-minutes, four bots: %llu bytes (%.0f bytes a table-minute)\n",
                static_cast<unsigned long long>(size), size / 6.0);
}

// The file keeps no act states; the reader's own re-run gives back the
// very states the live table had, each after the input that began its act.
TEST(Replay, TheActStatesComeBackAsTheLiveTableHadThem)
{
    Scratch dir;
    Bot_Table live(11);
    live.seat_all();
    struct Both : hall::Table_Recorder {
        hall::Table_Recorder* writer = nullptr;
        std::vector<std::string> states;
        std::vector<std::size_t> inputs_before; // inputs up to each state
        std::size_t inputs = 0;
        void table_input(const hall::Table_Input& in) override
        {
            ++inputs;
            writer->table_input(in);
        }
        void table_output(int chair, WORD main, WORD sub, const void* data, WORD size) override
        {
            writer->table_output(chair, main, sub, data, size);
        }
        void table_state(const std::string& state) override
        {
            states.push_back(state);
            inputs_before.push_back(inputs);
            writer->table_state(state);
        }
    } both;
    hall::Replay_Writer writer(dir.file("game.replay"), 0, live.table.save_state(), live.now, nullptr);
    both.writer = &writer;
    live.table.set_recorder(&both);
    live.play(4 * 60000);
    writer.finish(live.now);
    live.table.set_recorder(nullptr);
    ASSERT_GE(both.states.size(), 4u);

    hall::Replay replay;
    std::string error;
    ASSERT_TRUE(hall::read_replay(dir.file("game.replay"), replay, error)) << error;
    std::vector<std::string> states;
    std::size_t inputs = 0;
    for (const hall::Replay_Event& e : replay.events) {
        if (e.kind == hall::Replay_Event::input)
            ++inputs;
        if (e.kind == hall::Replay_Event::act_state) {
            EXPECT_EQ(inputs, both.inputs_before[std::min(states.size(), both.inputs_before.size() - 1)]);
            states.push_back(e.state);
        }
    }
    EXPECT_EQ(states, both.states);
    const hall::Replay_Check c = hall::check_replay(replay);
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_EQ(c.acts, both.states.size());
}

// Stored games of the first format are read and re-run as they always were.
TEST(Replay, AFileOfTheFirstFormatIsStillReadAndReRunsExactly)
{
    std::string bytes;
    for (const char* p = replay_v1_hex; p[0] && p[1]; p += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    ASSERT_EQ(bytes.substr(0, 9), std::string("THUMPRPL\x01", 9));
    hall::Replay replay;
    std::string error;
    ASSERT_TRUE(hall::parse_replay(bytes, replay, error)) << error;
    EXPECT_EQ(replay.table, 230);
    const hall::Replay_Check c = hall::check_replay(replay);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_EQ(c.inputs, 443u);
    EXPECT_EQ(c.messages, 1811u);
    EXPECT_EQ(c.checkpoints, 15u);
    EXPECT_EQ(c.acts, 3u);
    std::string state;
    std::size_t next = 0;
    EXPECT_TRUE(hall::replay_act(replay, 3, state, next));
    // Damage is placed in the old format as in the new.
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x5A;
    EXPECT_FALSE(hall::parse_replay(flipped, replay, error));
    EXPECT_NE(error.find("at byte"), std::string::npos) << error;
    EXPECT_FALSE(hall::parse_replay(bytes.substr(0, bytes.size() - 5), replay, error));
    EXPECT_NE(error.find("at byte"), std::string::npos) << error;
}

// A viewer that jumps to an act sees from there what the whole re-run saw.
TEST(Replay, AJumpToAnActGoesOnAsTheWholeReRun)
{
    Scratch dir;
    Bot_Table live(9);
    live.seat_all();
    const hall::Replay replay = record(live, dir.file("game.replay"), 3);
    struct Sink : hall::Table_Output, hall::Table_Recorder
    {
        void table_send(int, WORD, WORD, const void*, WORD) override {}
        void table_input(const hall::Table_Input&) override {}
        void table_output(int chair, WORD main, WORD sub, const void* data, WORD size) override
        {
            digest.add(chair, main, sub, data, size);
        }
        hall::Message_Digest digest;
    };
    const auto run_from = [&](const std::string& state, std::size_t first) {
        Sink sink;
        hall::Game_Table t(hall::Table_Rules(), sink);
        EXPECT_TRUE(t.load_state(state));
        t.set_recorder(&sink);
        for (std::size_t i = first; i < replay.events.size(); ++i)
            if (replay.events[i].kind == hall::Replay_Event::input)
                hall::apply_input(t, replay.events[i].in);
        return sink.digest.value();
    };
    std::string state;
    std::size_t next = 0;
    ASSERT_TRUE(hall::replay_act(replay, 3, state, next));
    // The whole re-run, digesting only what comes after the jump.
    Sink whole;
    hall::Game_Table t(hall::Table_Rules(), whole);
    ASSERT_TRUE(t.load_state(replay.state));
    for (std::size_t i = 0; i < replay.events.size(); ++i) {
        if (i == next)
            t.set_recorder(&whole);
        if (replay.events[i].kind == hall::Replay_Event::input)
            hall::apply_input(t, replay.events[i].in);
    }
    EXPECT_EQ(run_from(state, next), whole.digest.value());
    EXPECT_FALSE(hall::replay_act(replay, 1000, state, next));
}

// What accounts add to a table: a player who brings his own gold, drops
// and is held, comes back, and a round whose gold could not be kept.
TEST(Replay, APlayersOwnGoldADropAndAnUndoneRoundReRunTheSame)
{
    Scratch dir;
    Bot_Table live(9);
    live.seat_all();
    live.play(30000);
    auto writer = std::make_unique<hall::Replay_Writer>(dir.file("account.replay"), 0, live.table.save_state(), live.now,
                                                        nullptr);
    ASSERT_TRUE(writer->ok());
    live.table.set_recorder(writer.get());
    live.play(5000);
    live.table.leave(1);
    live.table.seat(1, "acct", live.now, 4321);
    live.play(5000);
    live.table.hold(1);
    live.play(5000);
    live.table.resume(1, live.now);
    live.play(5000);
    live.table.restore_gold(1, 4000);
    live.play(5000);
    writer->finish(live.now);
    live.table.set_recorder(nullptr);
    hall::Replay replay;
    std::string error;
    ASSERT_TRUE(hall::read_replay(dir.file("account.replay"), replay, error)) << error;
    const hall::Replay_Check c = hall::check_replay(replay);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_GT(c.messages, 100u);
}

// The check is only worth something if a re-run that drifts is caught.
TEST(Replay, ADifferentInputIsCaughtAtTheNextCheckpoint)
{
    Scratch dir;
    Bot_Table live(11);
    live.seat_all();
    live.play(5000);
    hall::Replay replay = record(live, dir.file("game.replay"), 2);
    // One strike of a bot lost on the way: its reward is never sent.
    std::size_t strikes = 0;
    for (auto e = replay.events.begin(); e != replay.events.end(); ++e)
        if (e->kind == hall::Replay_Event::input && e->in.kind == hall::Table_Input::message &&
            e->in.sub == SUB_C_STRIKE && ++strikes == 40) {
            replay.events.erase(e);
            break;
        }
    ASSERT_EQ(strikes, 40u);
    const hall::Replay_Check c = hall::check_replay(replay);
    ASSERT_TRUE(c.ok);
    EXPECT_GE(c.mismatches, 1u);
}

TEST(Replay, TheStateOfATableComesBackWhole)
{
    Bot_Table a(3);
    a.seat_all();
    a.play(50000);
    Recording_Output out;
    hall::Game_Table b(hall::Table_Rules(), out);
    ASSERT_TRUE(b.load_state(a.table.save_state()));
    EXPECT_EQ(b.save_state(), a.table.save_state());
    // Bytes that are not a state leave the table as it was.
    const std::string before = b.save_state();
    for (const std::string& bad : {std::string(), std::string("\x01"), before.substr(0, before.size() / 2),
                                   before + "x", std::string(before.size(), '\xff')})
        EXPECT_FALSE(b.load_state(bad));
    EXPECT_EQ(b.save_state(), before);
}

TEST(Replay, DamagedFilesAreRefusedWithTheirOffset)
{
    Scratch dir;
    Bot_Table live(5);
    live.seat_all();
    record(live, dir.file("good.replay"), 1);
    const std::string good = test_support::read_file(dir.file("good.replay"));
    ASSERT_GT(good.size(), 200u);

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* says;
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x5A;
    std::string bad_format = good;
    bad_format[8] = 9;
    const Case cases[] = {
        {"empty", std::string(), "not a replay file"},
        {"another file", std::string("\x89PNG\r\n\x1a\n....", 12), "not a replay file"},
        {"unknown format", bad_format, "not known"},
        {"cut in the middle", good.substr(0, good.size() / 2), "at byte"},
        {"cut before its end", good.substr(0, good.size() - 3), "at byte"},
        {"a byte flipped", flipped, "at byte"},
        {"junk after the end", good + "junk", "at byte"},
    };
    for (const Case& c : cases) {
        hall::Replay replay;
        std::string error;
        EXPECT_FALSE(hall::parse_replay(c.bytes, replay, error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    // Every cut of the file is refused, never read past its end.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        hall::Replay replay;
        std::string error;
        EXPECT_FALSE(hall::parse_replay(good.substr(0, n), replay, error)) << n;
    }
    // A folder or a FIFO in the file's place is refused at once.
    hall::Replay replay;
    std::string error;
    EXPECT_FALSE(hall::read_replay(dir.path(), replay, error));
    EXPECT_NE(error.find("regular"), std::string::npos) << error;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(hall::read_replay(dir.file("fifo"), replay, error));
}

TEST(Replay, AWriterNeverWritesThroughALinkOrOverAFile)
{
    Scratch dir;
    test_support::write_file(dir.file("kept"), "precious");
    std::filesystem::create_symlink(dir.file("kept"), dir.file("link.replay"));
    for (const char* name : {"kept", "link.replay"}) {
        hall::Replay_Writer w(dir.file(name), 0, "state", 0, nullptr);
        EXPECT_FALSE(w.ok()) << name;
    }
    EXPECT_EQ(test_support::read_file(dir.file("kept")), "precious");
}

struct Replay_Server : Server_Test
{
};

// A real connection sits down at a bots' table and leaves: the game is in
// one file from the sitting down to the leaving, and it re-runs exactly.
TEST_F(Replay_Server, TheServerRecordsAPersonsGameFromSittingDownToLeaving)
{
    Scratch dir;
    hall::Table_Rules rules = quiet_rules();
    rules.moles = true;
    rules.min_reaction_ms = 150;
    rules.mole_pace_ms = 330; // moles from 1.7 s after sitting down
    make_with(rules, 3);
    server->set_recording([&](int table, const std::string& state, std::uint64_t at) {
        return hall::start_replay(dir.path(), table, state, at, nullptr);
    });
    run(300); // bots only: nothing recorded
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    auto person = connect();
    person->join("person");
    run(3500);
    clients.clear();
    person.reset();
    run(300); // the connection is gone; the game ends with it
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("table-000-"), std::string::npos);
    hall::Replay replay;
    std::string error;
    ASSERT_TRUE(hall::read_replay(files[0], replay, error)) << error;
    const hall::Replay_Check c = hall::check_replay(replay);
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_GT(c.messages, 10u) << c.inputs << " inputs over " << c.table_ms << " ms";
    EXPECT_GE(c.table_ms, 3000u);
}

} // namespace

// A recorded game shown to the game's own channel in this process: the
// watcher's records, the watched chair's traffic, a jump to an act.
TEST(Replay_View, TheGameWatchesTheChairAndAJumpShowsTheAct)
{
    Scratch dir;
    Bot_Table live(9);
    live.seat_all();
    const hall::Replay replay = record(live, dir.file("game.replay"), 3);

    hall::Replay_Viewer viewer(replay, 1);
    std::string error;
    const std::string token = "replay-view-" + std::to_string(::getpid());
    ASSERT_TRUE(viewer.start(token, error)) << error;
    CClientKernel kernel;
    hall_test::Sink sink;
    kernel.set_sink(&sink);
    ASSERT_TRUE(kernel.init(("/RoomToken:" + token).c_str()));
    std::uint64_t wall = 0;
    const auto run = [&](int rounds, std::uint64_t step_ms) {
        for (int i = 0; i < rounds; ++i) {
            viewer.run_once(wall += step_ms);
            kernel.drain_packets();
        }
    };
    for (int i = 0; i < 500 && !viewer.game_ready(); ++i)
        run(1, 1);
    ASSERT_TRUE(viewer.game_ready());
    EXPECT_TRUE(kernel.is_lookon());
    EXPECT_EQ(kernel.own_chair(), 1);
    for (WORD chair = 0; chair < GAME_PLAYER; ++chair)
        ASSERT_NE(kernel.user_by_chair(chair), nullptr) << chair;
    EXPECT_EQ(hall::gbk_to_utf8(kernel.user_by_chair(2)->szNickName), "bot") << "the table's own names";

    // Ten seconds of table time at 4x in 2.5 s of the hall's.
    viewer.set_speed(4, wall);
    const std::uint64_t before = viewer.table_now();
    run(250, 10);
    EXPECT_EQ(viewer.table_now() - before, 10000u);
    viewer.set_paused(true, wall);
    run(50, 10);
    EXPECT_EQ(viewer.table_now() - before, 10000u) << "paused";
    EXPECT_GT(viewer.messages_relayed(), 0u);
    EXPECT_EQ(viewer.game_messages(), 0u) << "a watcher sends nothing";
    EXPECT_EQ(kernel.send_socket_data(MDM_GAME, SUB_C_STRIKE, nullptr, 0), false);

    sink.messages.clear();
    sink.events.clear();
    ASSERT_TRUE(viewer.command("a3", wall));
    std::string state;
    std::size_t next = 0;
    ASSERT_TRUE(hall::replay_act(replay, 3, state, next));
    EXPECT_EQ(viewer.table().save_state(), state);
    EXPECT_EQ(viewer.act_shown(), 3);
    run(20, 1);
    for (WORD chair = 0; chair < GAME_PLAYER; ++chair)
        EXPECT_NE(kernel.user_by_chair(chair), nullptr) << chair;
    // Only the chair that changed hands before act 3 is told again; the
    // others, the watcher least of all, stay (the game ends its table when
    // its own user leaves).
    std::vector<std::string> comings;
    for (const std::string& e : sink.events)
        if (e.rfind("leave", 0) == 0 || e.rfind("enter", 0) == 0)
            comings.push_back(e);
    EXPECT_EQ(comings, (std::vector<std::string>{"leave 2", "enter 2 again"}));
    EXPECT_TRUE(kernel.is_lookon());
    const auto saw = [&](WORD main, WORD sub) {
        return std::find(sink.messages.begin(), sink.messages.end(), std::make_pair(main, sub)) != sink.messages.end();
    };
    EXPECT_TRUE(saw(MDM_GAME, SUB_S_ACT_CHANGE));
    EXPECT_TRUE(saw(MDM_GF_FRAME, SUB_GF_SCENE));
    EXPECT_FALSE(viewer.command("a1000", wall)) << "no such act";
    EXPECT_FALSE(viewer.command("x", wall));

    // The overlay says where the replay is, in the player's language.
    const std::string acts = std::to_string(viewer.act_count() - 1);
    const auto begins = [&](const std::string& start) { return viewer.overlay_text().rfind(start, 0) == 0; };
    EXPECT_TRUE(begins("回放 暂停 4x  第 3/" + acts + " 幕")) << viewer.overlay_text();
    kive::Strings english;
    // The tests run in the staged tree (on Windows too, under Wine).
    ASSERT_TRUE(english.load("thumpit/Lobby", "en", error)) << error;
    viewer.set_texts(&english);
    viewer.set_paused(false, wall);
    EXPECT_TRUE(begins("Replay playing 4x  act 3/" + acts + "  ")) << viewer.overlay_text();
    viewer.close();
}

// bench_replay_jump: how long a replay viewer's jump to an act takes in a
// 60-minute game of four bots: the act's kept state found and loaded
// (replay_act, load_state), beside the peer a viewer without kept states
// would need, the re-run of every input from the start up to that act.
// Prints both per act, the slowest jump and the ratio as its last line.
#include "replay/Replay_File.h"
#include "replay/Replay_Run.h"
#include "server/Bot_Player.h"
#include "server/Game_Table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A live table whose output goes straight back to its own bots. The table is built first, with
// this object as its output and the bots still null, so table_send() may be called only once the
// constructor body has run.
struct Bot_Table : hall::Table_Output
{
    explicit Bot_Table(std::uint32_t seed) : table(rules(seed), *this)
    {
        // Each chair gets its own fixed seed, so the bots differ from each other but not between
        // runs: seed 11 gives 341, 342, 343 and so on.
        for (int c = 0; c < GAME_PLAYER; ++c)
            bots[c] = std::make_unique<hall::Bot_Player>(c, seed * 31 + static_cast<std::uint32_t>(c));
    }
    static hall::Table_Rules rules(std::uint32_t seed)
    {
        hall::Table_Rules r;
        r.seed = seed;
        return r;
    }
    void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override
    {
        bots[chair]->receive(main, sub, data, size, now);
    }
    hall::Game_Table table;
    std::unique_ptr<hall::Bot_Player> bots[GAME_PLAYER];
    std::uint64_t now = 1000;
};

// Drops what the table sends. The jumped and re-run tables need no bots, as their moves come from
// the recording.
struct Quiet : hall::Table_Output
{
    void table_send(int, WORD, WORD, const void*, WORD) override {}
};

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main()
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-replay-" + std::to_string(std::rand()) + ".replay")).string();
    {
        Bot_Table live(11);
        // The start state is saved and the recorder attached before anyone is seated. The re-run
        // below begins from this state, so a change to the table between the two steps would be
        // missing from it.
        auto writer = std::make_unique<hall::Replay_Writer>(path, 0, live.table.save_state(), live.now, nullptr);
        live.table.set_recorder(writer.get());
        for (int c = 0; c < GAME_PLAYER; ++c)
            live.table.seat(c, "bot", live.now);
        const std::uint64_t end = live.now + 60ull * 60000;
        // Game time is simulated, not waited for: 3,600,000 ms in steps of 7 makes 514,286 rounds.
        // The table and the bots get the same clock value in each round.
        for (; live.now < end; live.now += 7) {
            live.table.tick(live.now);
            for (auto& b : live.bots)
                b->tick(live.table, live.now);
        }
        writer->finish(live.now);
        // The writer is declared after the table and so destroyed before it; detaching it keeps
        // the table from holding a dangling pointer.
        live.table.set_recorder(nullptr);
    }
    hall::Replay replay;
    std::string error;
    const bool read = hall::read_replay(path, replay, error);
    // The replay is in memory by now, so the file goes before the result is checked and a failed
    // read leaves nothing behind.
    std::filesystem::remove(path);
    if (!read) {
        std::fprintf(stderr, "bench_replay_jump: %s\n", error.c_str());
        return 1;
    }
    int acts = 0;
    for (const hall::Replay_Event& e : replay.events)
        acts += e.kind == hall::Replay_Event::act_state;
    std::printf("60 table-minutes, %zu events, %d acts\n", replay.events.size(), acts);

    double worst_jump = 0, worst_rerun = 0;
    for (int act = 1; act <= acts; ++act) {
        Quiet quiet;
        // Both timings include building a Game_Table, so neither side gets that for free.
        auto t = std::chrono::steady_clock::now();
        std::string state;
        std::size_t next = 0;
        hall::Game_Table jumped(hall::Table_Rules(), quiet);
        if (!hall::replay_act(replay, act, state, next) || !jumped.load_state(state))
            return 1;
        const double jump = ms_since(t);

        t = std::chrono::steady_clock::now();
        hall::Game_Table rerun(hall::Table_Rules(), quiet);
        rerun.load_state(replay.state);
        // next, set by replay_act(), is the exclusive end of the events to run again. Kept states
        // among them are skipped, so the re-run reaches the act through inputs alone.
        for (std::size_t i = 0; i < next; ++i)
            if (replay.events[i].kind == hall::Replay_Event::input)
                hall::apply_input(rerun, replay.events[i].in);
        const double full = ms_since(t);
        // Checked after the clock is read, so the comparison costs neither side. A mismatch is
        // printed but does not end the run.
        if (rerun.save_state() != state)
            std::printf("act %d: the re-run differs from the kept state\n", act);
        std::printf("act %2d: jump %.3f ms, re-run from the start %.3f ms\n", act, jump, full);
        worst_jump = std::max(worst_jump, jump);
        worst_rerun = std::max(worst_rerun, full);
    }
    // The two slowest times may belong to different acts. With no acts both stay 0, and the ratio
    // is printed as 0 instead of dividing by zero.
    std::printf("replay jump ratio jump/re-run (slowest of each): %.3f ms / %.3f ms = %.4f\n", worst_jump,
                worst_rerun, worst_rerun > 0 ? worst_jump / worst_rerun : 0.0);
    return 0;
}

// Table_Run: the real game at a table with three bots, for the programs
// that measure it (bench_soak, bench_game_cpu). It starts thumpit-hall from
// a stage folder on the X display with the frame probe preloaded into the
// game, waits for the main scene, switches auto play on with a real click
// on "AutoPlayBtn", and reads the game's memory, CPU time and frame times.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace table_run {

struct Table {
    pid_t hall = -1;
    pid_t game = -1;
    std::string log;         // the hall's log
    std::string frames_file; // frame intervals from the probe, floats in ms
};

// What a run may choose beyond the defaults.
struct Table_Options {
    // The game's srand seed (0: its own), through the frame probe.
    unsigned rand_seed = 0;
    // The hall's --act-seconds (negative: the hall's default).
    int act_seconds = -1;
};

// The frame probe beside this program (bench-bin/soak_frame_probe.so).
std::string probe_beside_program();
// Starts the table and auto play; false (with a line on stderr) when the
// game never came up. auto_play_ms bounds the hall's auto play.
bool start(const std::string& stage, const std::string& out, long auto_play_ms, Table& table,
           const Table_Options& options = Table_Options());
// Waits until the hall's log holds `what` (at most `seconds`).
bool wait_for_log(const Table& table, const std::string& what, double seconds);
void stop(Table& table, int* status = nullptr);

long rss_kb(pid_t pid);
double cpu_seconds(pid_t pid);
double percentile(std::vector<float> v, double p);
std::size_t count_lines(const std::string& text, const std::string& what);
// The frame intervals written since `read_bytes`, which moves on.
std::vector<float> new_frames(const Table& table, std::size_t& read_bytes);

} // namespace table_run

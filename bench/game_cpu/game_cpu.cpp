// bench_game_cpu: how much processor the game takes to play, drawing only
// what changed (kept frames) beside drawing every frame in full (the game
// as it was, KIVE_FULL_REDRAW=1), side by side in one run. The real game
// sits at a table with three bots and plays on auto play at the frame pace
// its loop gives; the two ways take turns in rounds (--rounds, default 2)
// that share the time (--seconds, default 30, for each way), so that the
// weather each act rolls and the load of a shared machine fall on both
// alike. For each it reports the game process's CPU in cores (user +
// system, all threads: the software rasteriser's too), frames per second,
// the median and 99th percentile frame interval, the resident memory and
// the longest frame of loading; the last line is the ratio of the CPU.
// Run it under an X display, naming the stage folder and an output folder:
//   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 0-2
//       build/bench-bin/bench_game_cpu --stage build/stage --out build/game_cpu
// KIVE_PLAIN_DRAWING=1 in the environment draws without the render system's
// shortcuts, both ways.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Table_Run.h"

namespace {

struct Figures {
    double cpu = 0.0;  // seconds
    double wall = 0.0; // seconds
    std::vector<float> frames;
    std::vector<float> loading;
    long rss = 0;
};

// One round at the table; false when the game never came up.
bool play(const std::string& stage, const std::string& out, double seconds, bool full,
          Figures& figures)
{
    if (full)
        setenv("KIVE_FULL_REDRAW", "1", 1);
    else
        unsetenv("KIVE_FULL_REDRAW");
    table_run::Table table;
    if (!table_run::start(stage, out, static_cast<long>((seconds + 60) * 1000), table))
        return false;
    // Frames so far: start-up, the loading screen and the first of the table.
    std::size_t read_bytes = 0;
    const std::vector<float> loading = table_run::new_frames(table, read_bytes);
    figures.loading.insert(figures.loading.end(), loading.begin(), loading.end());
    // Auto play has been switched on; let it settle before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    table_run::new_frames(table, read_bytes);
    const double cpu_start = table_run::cpu_seconds(table.game);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    figures.cpu += table_run::cpu_seconds(table.game) - cpu_start;
    figures.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<float> frames = table_run::new_frames(table, read_bytes);
    figures.frames.insert(figures.frames.end(), frames.begin(), frames.end());
    figures.rss = std::max(figures.rss, table_run::rss_kb(table.game));
    table_run::stop(table);
    return true;
}

void report(const char* what, const Figures& f)
{
    const double cores = f.wall > 0.0 ? f.cpu / f.wall : 0.0;
    std::printf("%s:\n", what);
    std::printf("  cpu: %.3f cores (%.1f %% of one)\n", cores, 100.0 * cores);
    std::printf("  frames: %zu, %.1f per second, interval median %.2f ms, p99 %.2f ms\n",
                f.frames.size(), f.wall > 0.0 ? static_cast<double>(f.frames.size()) / f.wall : 0.0,
                table_run::percentile(f.frames, 0.5), table_run::percentile(f.frames, 0.99));
    std::printf("  resident memory: %ld KiB\n", f.rss);
    std::printf("  start-up and loading: longest frame %.1f ms\n",
                f.loading.empty() ? 0.0 : *std::max_element(f.loading.begin(), f.loading.end()));
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 30;
    int rounds = 2;
    std::string stage;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--stage"))
            stage = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    if (stage.empty() || out.empty()) {
        std::fprintf(stderr,
                     "usage: bench_game_cpu --stage DIR --out DIR [--seconds N] [--rounds N]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_game_cpu: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    Figures now;
    Figures before;
    const double each = seconds / rounds;
    for (int r = 0; r < rounds; ++r) {
        // Who goes first alternates too.
        const bool full_first = r % 2 == 0;
        if (!play(stage, out, each, full_first, full_first ? before : now) ||
            !play(stage, out, each, !full_first, full_first ? now : before))
            return 1;
    }
    std::printf("game at a table with three bots, auto play, %.0f s each way in %d rounds%s\n",
                now.wall, rounds, std::getenv("KIVE_PLAIN_DRAWING") ? " (plain drawing)" : "");
    report("before: every frame drawn in full", before);
    report("now: only what changed drawn (kept frames)", now);
    const double now_cores = now.wall > 0.0 ? now.cpu / now.wall : 0.0;
    const double before_cores = before.wall > 0.0 ? before.cpu / before.wall : 0.0;
    std::printf("game cpu cores now %.3f, before %.3f; game cpu ratio now/before: %.2f\n",
                now_cores, before_cores, before_cores > 0.0 ? now_cores / before_cores : 0.0);
    return 0;
}

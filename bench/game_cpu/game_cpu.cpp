// bench_game_cpu: how much processor the game takes to play. The real game
// sits at a table with three bots and plays on auto play for 30 s (or
// --seconds N) at the frame pace its loop gives; the program reports the
// game process's CPU in cores (user + system, all threads: the software
// rasteriser's too), frames per second, the 99th percentile frame interval,
// the resident memory, and the longest frame of loading. Run it under an X
// display, naming the stage folder and an output folder, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench-bin/bench_game_cpu
//       --stage build/stage --out build/game_cpu
// KIVE_PLAIN_DRAWING=1 in the environment draws without the render system's
// shortcuts, for a side-by-side figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Table_Run.h"

int main(int argc, char** argv)
{
    double seconds = 30;
    std::string stage;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stage"))
            stage = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    if (stage.empty() || out.empty()) {
        std::fprintf(stderr, "usage: bench_game_cpu --stage DIR --out DIR [--seconds N]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_game_cpu: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    table_run::Table table;
    if (!table_run::start(stage, out, static_cast<long>((seconds + 60) * 1000), table))
        return 1;
    // Frames so far: start-up, the loading screen and the first of the table.
    std::size_t read_bytes = 0;
    const std::vector<float> loading = table_run::new_frames(table, read_bytes);
    // Auto play has been switched on; let it settle before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    table_run::new_frames(table, read_bytes);
    const double cpu_start = table_run::cpu_seconds(table.game);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    const double cpu = table_run::cpu_seconds(table.game) - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<float> frames = table_run::new_frames(table, read_bytes);
    const long rss = table_run::rss_kb(table.game);
    table_run::stop(table);

    const double cores = cpu / wall;
    std::printf("game at a table with three bots, auto play, %.0f s%s\n", wall,
                std::getenv("KIVE_PLAIN_DRAWING") ? " (plain drawing)" : "");
    std::printf("  cpu: %.2f cores (%.0f %% of one)\n", cores, 100.0 * cores);
    std::printf("  frames: %zu, %.1f per second, interval median %.2f ms, p99 %.2f ms\n",
                frames.size(), static_cast<double>(frames.size()) / wall,
                table_run::percentile(frames, 0.5), table_run::percentile(frames, 0.99));
    std::printf("  resident memory: %ld KiB\n", rss);
    std::printf("  start-up and loading: %zu frames, longest %.1f ms\n", loading.size(),
                loading.empty() ? 0.0 : *std::max_element(loading.begin(), loading.end()));
    std::printf("game cpu cores at table: %.2f\n", cores);
    return 0;
}

// bench_soak: ten minutes (or --minutes N) of the real game at a table with
// three bots, auto play switched on by a real click on "AutoPlayBtn".
// Every --sample-seconds (10) it samples the game's resident memory, its CPU
// time and the frame times of that window; at the end it reports the growth
// of resident memory and the median and 99th percentile frame time. Run it
// under an X display, naming the stage folder to play from and a folder for
// its output (the hall's log, the frame times), e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench-bin/bench_soak
//       --stage build/stage --out build/soak
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "process_util.h"
#include "Table_Run.h"

using table_run::count_lines;
using table_run::cpu_seconds;
using table_run::percentile;
using table_run::rss_kb;

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    double sample_s = 10;
    std::string stage;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--sample-seconds"))
            sample_s = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stage"))
            stage = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    if (stage.empty() || out.empty()) {
        std::fprintf(stderr, "usage: bench_soak --stage DIR --out DIR [--minutes N] [--sample-seconds S]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_soak: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    table_run::Table table;
    if (!table_run::start(stage, out, static_cast<long>((minutes + 2) * 60000), table))
        return 1;
    pid_t hall = table.hall;
    const pid_t game = table.game;
    const std::string& log = table.log;
    int status = 1;

    std::printf("soak: game pid %d, %.1f minutes, a sample every %.0f s\n", game, minutes, sample_s);
    std::printf("%8s %10s %9s %9s %9s %8s %8s\n", "t (s)", "RSS (KiB)", "frames", "median", "p99", "CPU %", "strikes");
    std::vector<float> all;
    std::vector<long> rss;
    std::size_t read_bytes = 0;
    std::size_t strikes_before = 0;
    double cpu_before = cpu_seconds(game);
    const auto start = Clock::now();
    auto next = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < minutes * 60) {
        next += std::chrono::milliseconds(static_cast<long>(sample_s * 1000));
        std::this_thread::sleep_until(next);
        if (::waitpid(hall, &status, WNOHANG) == hall) {
            std::fprintf(stderr, "bench_soak: the hall ended early\n");
            hall = -1;
            break;
        }
        const std::vector<float> window_frames = table_run::new_frames(table, read_bytes);
        all.insert(all.end(), window_frames.begin(), window_frames.end());
        const long kb = rss_kb(game);
        rss.push_back(kb);
        const double cpu = cpu_seconds(game);
        const std::size_t strikes = count_lines(e2e::read_file(log), "game>hall ipc 1/1 100/200");
        std::printf("%8.0f %10ld %9zu %8.2fms %8.2fms %7.1f%% %8zu\n",
                    std::chrono::duration<double>(Clock::now() - start).count(), kb, window_frames.size(),
                    percentile(window_frames, 0.5), percentile(window_frames, 0.99),
                    100.0 * (cpu - cpu_before) / sample_s, strikes - strikes_before);
        std::fflush(stdout);
        cpu_before = cpu;
        strikes_before = strikes;
    }
    const std::size_t strikes = count_lines(e2e::read_file(log), "game>hall ipc 1/1 100/200");
    if (hall > 0)
        table_run::stop(table, &status);

    std::printf("\nsoak result over %.1f minutes\n", minutes);
    if (rss.size() >= 2) {
        // The first sample still holds start-up; growth is measured from it
        // and from the second one.
        std::printf("  resident memory: first %ld KiB, last %ld KiB, growth %+ld KiB (%+.1f%%); from the second sample %+ld KiB\n",
                    rss.front(), rss.back(), rss.back() - rss.front(),
                    100.0 * static_cast<double>(rss.back() - rss.front()) / static_cast<double>(rss.front()),
                    rss.back() - rss[1]);
    }
    std::printf("  frames: %zu, median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", all.size(),
                percentile(all, 0.5), percentile(all, 0.99), all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    std::printf("  strikes sent by the game (auto play): %zu%s\n", strikes,
                strikes == 0 ? "  <- auto play never struck: was AutoPlayBtn there?" : "");
    std::printf("  hall exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

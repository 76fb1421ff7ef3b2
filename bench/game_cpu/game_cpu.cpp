// bench_game_cpu: how much processor the game takes to play, drawing only
// what changed (kept frames) beside drawing every frame in full (the game
// as it was, KIVE_FULL_REDRAW=1), side by side in one run. The real game
// sits at a table with three bots and plays on auto play at the frame pace
// its loop gives; the two ways take turns in rounds (--rounds, default 1)
// that share the time (--seconds, default 30, for each way), so that the
// load of a shared machine falls on both alike. Each round plays one act
// under each weather of --weather (default rain,snow,clear): the game's
// dice are given a seed (through the frame probe) whose roll is that
// weather, the same for both ways. Rain and clear sky are the first act's
// rolls; snow falls only on a winter act, so its table changes act after
// --snow-wait seconds (default 20) and the act after the change is measured.
// For each way, overall and per weather, it reports the game process's CPU
// in cores (user + system, all threads: the software rasteriser's too),
// frames per second, the median and 99th percentile frame interval, the
// resident memory and the longest frame of loading; the last line is the
// ratio of the CPU.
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
#include <map>
#include <sstream>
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

// A weather and how a table gets it. Only the weather draws from the
// game's rand (glibc's), and it rolls when the main scene starts, again when
// the server's scene message comes, and after each act change. Clear rolls
// draw nothing more, so with these seeds a roll after clear ones is fixed:
// 8 clear, then rain for the first act; 1 clear, clear; 4 clear, clear,
// then snow on the second act (a winter one).
struct Weather_Round {
    const char* name;
    unsigned seed;
    bool next_act; // measured on the act after the first change
};
const Weather_Round weather_rounds[] = {{"rain", 8, false}, {"snow", 4, true}, {"clear", 1, false}};

void add(Figures& to, const Figures& from)
{
    to.cpu += from.cpu;
    to.wall += from.wall;
    to.frames.insert(to.frames.end(), from.frames.begin(), from.frames.end());
    to.loading.insert(to.loading.end(), from.loading.begin(), from.loading.end());
    to.rss = std::max(to.rss, from.rss);
}

// One round at the table; false when the game never came up.
bool play(const std::string& stage, const std::string& out, double seconds, bool full, const Weather_Round& weather,
          double snow_wait, Figures& figures)
{
    if (full)
        setenv("KIVE_FULL_REDRAW", "1", 1);
    else
        unsetenv("KIVE_FULL_REDRAW");
    table_run::Table table;
    table_run::Table_Options options;
    options.rand_seed = weather.seed;
    if (weather.next_act)
        options.act_seconds = static_cast<int>(snow_wait);
    const double before_measuring = weather.next_act ? snow_wait + 60 : 0;
    if (!table_run::start(stage, out, static_cast<long>((seconds + before_measuring + 60) * 1000), table, options))
        return false;
    if (weather.next_act && !table_run::wait_for_log(table, " act=1", snow_wait + 60)) {
        std::fprintf(stderr, "bench_game_cpu: the table never changed act\n");
        table_run::stop(table);
        return false;
    }
    // Frames so far: start-up, the loading screen and the first of the table.
    std::size_t read_bytes = 0;
    const std::vector<float> loading = table_run::new_frames(table, read_bytes);
    figures.loading.insert(figures.loading.end(), loading.begin(), loading.end());
    // Auto play has been switched on (and a new act's wipe has passed);
    // let it settle before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(weather.next_act ? 3 : 2));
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
    double snow_wait = 20;
    int rounds = 1;
    std::string stage;
    std::string out;
    std::string weathers = "rain,snow,clear";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--stage"))
            stage = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--weather"))
            weathers = argv[i + 1];
        else if (!std::strcmp(argv[i], "--snow-wait"))
            snow_wait = std::max(5.0, std::atof(argv[i + 1]));
    }
    std::vector<const Weather_Round*> chosen;
    std::istringstream names(weathers);
    for (std::string name; std::getline(names, name, ',');) {
        const Weather_Round* found = nullptr;
        for (const Weather_Round& w : weather_rounds)
            if (name == w.name)
                found = &w;
        if (!found) {
            std::fprintf(stderr, "bench_game_cpu: no weather \"%s\" (rain, snow, clear)\n", name.c_str());
            return 2;
        }
        chosen.push_back(found);
    }
    if (stage.empty() || out.empty() || chosen.empty()) {
        std::fprintf(stderr, "usage: bench_game_cpu --stage DIR --out DIR [--seconds N] [--rounds N]\n"
                             "       [--weather rain,snow,clear] [--snow-wait SECONDS]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_game_cpu: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    // The snow act must last the measurement: the next change comes as long after.
    const double each = std::min(seconds / (rounds * static_cast<double>(chosen.size())), snow_wait - 5);
    std::map<std::string, Figures> now_by, before_by;
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const Weather_Round& w = *chosen[k];
            // Who goes first alternates too.
            const bool full_first = (r + k) % 2 == 0;
            Figures& first = full_first ? before_by[w.name] : now_by[w.name];
            Figures& second = full_first ? now_by[w.name] : before_by[w.name];
            if (!play(stage, out, each, full_first, w, snow_wait, first) ||
                !play(stage, out, each, !full_first, w, snow_wait, second))
                return 1;
        }
    Figures now;
    Figures before;
    std::printf("game at a table with three bots, auto play, %.0f s each way in %d round%s of",
                rounds * each * chosen.size(), rounds, rounds == 1 ? "" : "s");
    for (const Weather_Round* w : chosen)
        std::printf(" %s", w->name);
    std::printf("%s\n", std::getenv("KIVE_PLAIN_DRAWING") ? " (plain drawing)" : "");
    auto cores = [](const Figures& f) { return f.wall > 0.0 ? f.cpu / f.wall : 0.0; };
    for (const Weather_Round* w : chosen) {
        const Figures& n = now_by[w->name];
        const Figures& b = before_by[w->name];
        add(now, n);
        add(before, b);
        std::printf("%s: cpu now %.3f, before %.3f cores (ratio %.2f); %.1f against %.1f frames "
                    "per second, interval p99 %.2f against %.2f ms\n",
                    w->name, cores(n), cores(b), cores(b) > 0.0 ? cores(n) / cores(b) : 0.0,
                    n.wall > 0.0 ? static_cast<double>(n.frames.size()) / n.wall : 0.0,
                    b.wall > 0.0 ? static_cast<double>(b.frames.size()) / b.wall : 0.0,
                    table_run::percentile(n.frames, 0.99), table_run::percentile(b.frames, 0.99));
    }
    report("before: every frame drawn in full", before);
    report("now: only what changed drawn (kept frames)", now);
    std::printf("game cpu cores now %.3f, before %.3f; game cpu ratio now/before: %.2f\n", cores(now), cores(before),
                cores(before) > 0.0 ? cores(now) / cores(before) : 0.0);
    return 0;
}

// bench_soak: ten minutes (or --minutes N) of the real game at a table with
// three bots, auto play switched on by a real click on "AutoPlayBtn".
// Every --sample-seconds (10) it samples the game's resident memory, its CPU
// time and the frame times of that window; at the end it reports the growth
// of resident memory and the median and 99th percentile frame time. Run it
// under an X display, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench-bin/bench_soak
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Process_Util.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;


long rss_kb(pid_t pid)
{
    std::istringstream in(e2e::read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double cpu_seconds(pid_t pid)
{
    const std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double percentile(std::vector<float> v, double p)
{
    if (v.empty())
        return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

std::size_t count_lines(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    double minutes = 10;
    double sample_s = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--sample-seconds"))
            sample_s = std::atof(argv[i + 1]);
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_soak: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    const std::string dir = SOAK_OUT_DIR;
    ::mkdir(dir.c_str(), 0755);
    const std::string log = dir + "/soak-hall.log";
    const std::string frames = dir + "/frames.bin";
    ::unlink(frames.c_str());
    ::unlink(log.c_str()); // an old run's log must not be read as this one's

    // The hall and the game, on the real display, with the frame probe.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) && std::strncmp(*e, "LD_PRELOAD=", 11))
            env.push_back(*e);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back(std::string("LD_PRELOAD=") + FRAME_PROBE);
    env.push_back("SOAK_FRAME_FILE=" + frames);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string autoplay = std::to_string(static_cast<long>((minutes + 2) * 60000));
    std::vector<std::string> args = {std::string(STAGE_DIR) + "/bin/thumpit-hall", "--log", log, "--autoplay-ms",
                                     autoplay, "--seed", "2024"};
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(&a[0]);
    argp.push_back(nullptr);
    pid_t hall = -1;
    if (posix_spawn(&hall, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0) {
        std::fprintf(stderr, "bench_soak: cannot start the hall\n");
        return 1;
    }

    const auto wait_for = [&](const std::string& what, double seconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (Clock::now() < end) {
            if (e2e::read_file(log).find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    int status = 1;
    if (!wait_for("note game ready", 120)) {
        std::fprintf(stderr, "bench_soak: the game never reached its main scene\n");
        ::kill(hall, SIGINT);
        ::waitpid(hall, nullptr, 0);
        return 1;
    }
    const std::string text = e2e::read_file(log);
    const std::size_t at = text.find("game started pid=");
    const pid_t game = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 17);
    std::string window;
    for (int tries = 0; tries < 100 && window.empty(); ++tries) {
        std::istringstream(e2e::run_command({"xdotool", "search", "--name", "^Bonkaroo"})) >> window;
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (game <= 0 || window.empty()) {
        std::fprintf(stderr, "bench_soak: no game process (%d) or window\n", static_cast<int>(game));
        ::kill(hall, SIGINT);
        ::waitpid(hall, nullptr, 0);
        return 1;
    }

    // "AutoPlayBtn" is centred at (820, 42) in scene coordinates (y up).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    e2e::run_command({"xdotool", "mousemove", "--window", window, "820", std::to_string(768 - 42)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    e2e::run_command({"xdotool", "click", "1"});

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
        const std::string bytes = e2e::read_file(frames);
        std::vector<float> window_frames((bytes.size() - read_bytes) / sizeof(float));
        std::memcpy(window_frames.data(), bytes.data() + read_bytes, window_frames.size() * sizeof(float));
        read_bytes += window_frames.size() * sizeof(float);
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
    if (hall > 0) {
        ::kill(hall, SIGINT);
        ::waitpid(hall, &status, 0);
    }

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

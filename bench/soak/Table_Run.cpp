// Table_Run: the real game at a table with three bots, for the programs that
// measure it (bench_soak, bench_game_cpu).
#include "Table_Run.h"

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
#include <sstream>
#include <thread>

#include "process_util.h"

// Spawns the hall with the frame probe preloaded, brings the game to auto play, and then reads its
// figures from /proc, the hall's log and the probe's file. start() comes first: it fills the Table
// whose paths wait_for_log() and new_frames() read and whose hall pid stop() signals. Readiness
// and the game's pid are both learned by searching the log text.
extern char** environ;

namespace table_run {

using Clock = std::chrono::steady_clock;

// Gives -1 when no VmRSS line can be read, for example once the process is gone. atol skips the
// padding and stops at the unit.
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
    // The program name in parentheses may itself hold spaces or ')', so fields are counted from
    // the last ')'. Skipping two characters lands on the state, which is field 3; user and system
    // time are then fields 14 and 15, in clock ticks.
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

// Nearest rank without interpolation: for 100 values and p = 0.99 the index is 98.01 + 0.5, cut to
// 98, the second largest. The vector is taken by value because nth_element reorders it.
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


std::string probe_beside_program()
{
    char self[4096] = "";
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator, so the length comes from its result. If it fails, the path is
    // empty and the bare library name is returned.
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "soak_frame_probe.so";
}

// Takes whole floats only and moves read_bytes by just those: with 10 new bytes it returns two
// frames, and the other 2 bytes wait for the next call. The probe writes 32 intervals at a time,
// so the latest ones may not be in the file yet.
std::vector<float> new_frames(const Table& table, std::size_t& read_bytes)
{
    const std::string bytes = e2e::read_file(table.frames_file);
    if (bytes.size() < read_bytes)
        return {};
    std::vector<float> frames((bytes.size() - read_bytes) / sizeof(float));
    std::memcpy(frames.data(), bytes.data() + read_bytes, frames.size() * sizeof(float));
    read_bytes += frames.size() * sizeof(float);
    return frames;
}

void stop(Table& table, int* status)
{
    int st = 0;
    if (table.hall > 0) {
        ::kill(table.hall, SIGINT);
        ::waitpid(table.hall, &st, 0);
    }
    // Clearing the pid makes a second stop() harmless: it signals nothing and reports status 0.
    // The status is the raw waitpid value, to be read with WIFEXITED and its kin.
    table.hall = -1;
    if (status)
        *status = st;
}

// Reads the whole log again every 100 ms, so text written before the call counts too.
bool wait_for_log(const Table& table, const std::string& what, double seconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < end) {
        if (e2e::read_file(table.log).find(what) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool start(const std::string& stage, const std::string& dir, long auto_play_ms, Table& table,
           const Table_Options& options)
{
    ::mkdir(dir.c_str(), 0755);
    table.log = dir + "/soak-hall.log";
    table.frames_file = dir + "/frames.bin";
    const std::string& log = table.log;
    const std::string& frames = table.frames_file;
    ::unlink(frames.c_str());
    ::unlink(log.c_str()); // an old run's log must not be read as this one's

    // The hall and the game, on the real display, with the frame probe.
    std::vector<std::string> env;
    // Inherited values of these two are dropped so that the ones added below are the only ones.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) && std::strncmp(*e, "LD_PRELOAD=", 11))
            env.push_back(*e);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back(std::string("LD_PRELOAD=") + probe_beside_program());
    env.push_back("SOAK_FRAME_FILE=" + frames);
    if (options.rand_seed)
        env.push_back("SOAK_RAND_SEED=" + std::to_string(options.rand_seed));
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until the spawn; args
    // and argp are tied in the same way.
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const std::string autoplay = std::to_string(auto_play_ms);
    std::vector<std::string> args = {stage + "/bin/thumpit-hall", "--log", log, "--autoplay-ms",
                                     autoplay, "--seed", "2024"};
    if (options.act_seconds >= 0) {
        args.push_back("--act-seconds");
        args.push_back(std::to_string(options.act_seconds));
    }
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(&a[0]);
    argp.push_back(nullptr);
    pid_t hall = -1;
    // The hall starts the game from its own folder's stage.
    if (posix_spawn(&hall, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0) {
        std::fprintf(stderr, "table: cannot start the hall\n");
        return false;
    }

    if (!wait_for_log(table, "note game ready", 120)) {
        std::fprintf(stderr, "table: the game never reached its main scene\n");
        ::kill(hall, SIGINT);
        ::waitpid(hall, nullptr, 0);
        return false;
    }
    const std::string text = e2e::read_file(log);
    const std::size_t at = text.find("game started pid=");
    // The marker is 17 characters long, so atoi starts at the first digit of the pid. A missing
    // marker gives -1, which the check below turns into a failure.
    const pid_t game = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 17);
    std::string window;
    // The window may appear later than the log note, so it is looked for up to 100 times, 200 ms
    // apart. If several match, the first id is used.
    for (int tries = 0; tries < 100 && window.empty(); ++tries) {
        std::istringstream(e2e::run_command({"xdotool", "search", "--name", "^Bonkaroo"})) >> window;
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (game <= 0 || window.empty()) {
        std::fprintf(stderr, "table: no game process (%d) or window\n", static_cast<int>(game));
        ::kill(hall, SIGINT);
        ::waitpid(hall, nullptr, 0);
        return false;
    }

    // "AutoPlayBtn" is centred at (820, 42) in scene coordinates (y up).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // xdotool counts y downwards from the top of the window, so scene y 42 becomes 768 - 42 = 726.
    e2e::run_command({"xdotool", "mousemove", "--window", window, "820", std::to_string(768 - 42)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    e2e::run_command({"xdotool", "click", "1"});

    // The pids are stored only on success; the failure paths above have already ended and reaped
    // the hall themselves.
    table.hall = hall;
    table.game = game;
    return true;
}

} // namespace table_run

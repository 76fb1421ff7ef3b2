// bench_lobby_cpu: how much processor the lobby window takes while it just
// shows the lobby, beside the game's at a table in the same run. A real
// server (SQLite accounts in a scratch folder) takes a player's account; his
// kept login opens the lobby window straight onto the tables, which the
// server keeps pushing as its bots play; the lobby's CPU (user + system,
// all threads) is measured for 20 s (--seconds N), and again for as long
// with every frame drawn whole (KIVE_FULL_REDRAW, the lobby before it kept
// its frames). Then the game plays at a table with three bots on auto play
// for as long, and all three are printed with their ratios. Run it under an X display from the stage folder, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench-bin/bench_lobby_cpu
//       --stage build/stage --out build/lobby_cpu
#include "lobby/Lobby_Client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Table_Run.h"
#include "process_util.h"

extern char** environ;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& out)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

bool wait_for(const std::string& file, const std::string& text, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (e2e::read_file(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

struct Lobby_Figure {
    double cpu = 0, wall = 0;
    long rss_kb = 0;
    std::size_t pushes = 0;
    double cores() const { return wall > 0 ? cpu / wall : 0.0; }
};

// One lobby window opened on the kept login, measured for `seconds` once it
// shows the tables; full_redraw turns the kept frames off.
bool measure_lobby(const std::string& hall, const std::string& log, const std::string& out, double seconds,
                   bool full_redraw, Lobby_Figure& figure)
{
    if (full_redraw)
        ::setenv("KIVE_FULL_REDRAW", "1", 1);
    const pid_t lobby = spawn({hall, "--lobby", "--log", log}, out);
    ::unsetenv("KIVE_FULL_REDRAW");
    if (lobby < 0 || !wait_for(log, "note lobby shows gold 10000; table 1:", 30)) {
        std::fprintf(stderr, "bench_lobby_cpu: the lobby did not show the tables\n");
        if (lobby > 0) {
            ::kill(lobby, SIGKILL);
            ::waitpid(lobby, nullptr, 0);
        }
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu_start = table_run::cpu_seconds(lobby);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    figure.cpu = table_run::cpu_seconds(lobby) - cpu_start;
    figure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figure.rss_kb = table_run::rss_kb(lobby);
    figure.pushes = table_run::count_lines(e2e::read_file(log), "note lobby shows");
    ::kill(lobby, SIGINT);
    ::waitpid(lobby, nullptr, 0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 20;
    std::string stage, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stage"))
            stage = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    if (stage.empty() || out.empty() || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage: bench_lobby_cpu --stage DIR --out DIR [--seconds N] (under an X display)\n");
        return 2;
    }
    ::mkdir(out.c_str(), 0755);
    const std::string data = out + "/data";
    ::mkdir(data.c_str(), 0700);
    ::mkdir((data + "/thumpit-hall").c_str(), 0700);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string hall = stage + "/bin/thumpit-hall";
    // A port the system hands out free; should another program take it
    // before the server binds it, the server says so and ends, and another
    // port is tried.
    std::string port;
    pid_t server = -1;
    for (int attempt = 0; attempt < 5 && server < 0; ++attempt) {
        port = std::to_string(e2e::free_port());
        server = spawn({hall, "--serve", "127.0.0.1:" + port, "--db", out + "/bench.db", "--no-replays"},
                       out + "/server.out");
        if (server < 0)
            break;
        for (int waited = 0; !wait_for(out + "/server.out", "game server on", 0.2); ++waited) {
            if (::waitpid(server, nullptr, WNOHANG) == server) {
                server = -1;
                break;
            }
            if (waited == 50) { // 10 s without a word: something else is wrong
                ::kill(server, SIGKILL);
                ::waitpid(server, nullptr, 0);
                return 1;
            }
        }
    }
    if (server < 0) {
        std::fprintf(stderr, "bench_lobby_cpu: the server did not start: %s\n",
                     e2e::read_file(out + "/server.out").c_str());
        return 1;
    }
    // An account, and its kept login for the lobby window.
    hall::Lobby_Client client;
    const std::string name = "Bench" + std::to_string(::getpid() % 10000);
    if (!client.start("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)), name, "bench password", true, "")) {
        std::fprintf(stderr, "bench_lobby_cpu: cannot reach the server\n");
        return 1;
    }
    for (int i = 0; i < 500 && (client.state() == hall::Lobby_Client::State::connecting ||
                                client.state() == hall::Lobby_Client::State::asking);
         ++i) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (client.state() != hall::Lobby_Client::State::in) {
        std::fprintf(stderr, "bench_lobby_cpu: no account: %s\n", client.refusal_text().c_str());
        return 1;
    }
    {
        const std::string kept = data + "/thumpit-hall/lobby-token";
        const int fd = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string line = "127.0.0.1:" + port + "\n" + client.token();
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
        ::close(fd);
    }
    client.close();

    // The lobby as it runs, then drawing every frame whole (as it did
    // before it kept its frames), side by side in this run.
    Lobby_Figure kept, whole;
    if (!measure_lobby(hall, out + "/lobby.log", out + "/lobby.out", seconds, false, kept) ||
        !measure_lobby(hall, out + "/lobby-whole.log", out + "/lobby-whole.out", seconds, true, whole))
        return 1;
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);

    table_run::Table table;
    if (!table_run::start(stage, out, static_cast<long>((seconds + 60) * 1000), table))
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double game_start = table_run::cpu_seconds(table.game);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    const double game_cpu = table_run::cpu_seconds(table.game) - game_start;
    const double game_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    table_run::stop(table);

    const double game_cores = game_cpu / game_wall;
    for (const Lobby_Figure* f : {&kept, &whole})
        std::printf("lobby window showing one table pushed by a server%s (%zu list changes), %.0f s: %.3f cores, "
                    "%ld KiB\n",
                    f == &whole ? ", every frame drawn whole" : "", f->pushes, f->wall, f->cores(), f->rss_kb);
    std::printf("game at a table with three bots, auto play, %.0f s: %.3f cores\n", game_wall, game_cores);
    std::printf("idle lobby cpu cores %.3f (whole frames %.3f, kept/whole %.2f), game at table %.3f, lobby/game %.2f\n",
                kept.cores(), whole.cores(), whole.cores() > 0 ? kept.cores() / whole.cores() : 0.0, game_cores,
                game_cores > 0 ? kept.cores() / game_cores : 0.0);
    return 0;
}

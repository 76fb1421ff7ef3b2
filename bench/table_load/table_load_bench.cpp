// bench_table_load: a game server holding 250 tables of four (in a child
// process of its own, on the epoll back end) and 1,000 headless players
// from this process, all on loopback. After every player is seated and a
// warm-up, it measures for a fixed time: the round trip from a strike
// record sent to its strike result received (p50, p99, max), and the
// server's CPU time per player, and how often the server and the players
// were preempted meanwhile (with the machine's load). Last line:
//   table load p99 ms at 1000 players: X
// Options: --players N (default 1000), --seconds S (default 15).
#include "server/Load_Client.h"
#include "server/Table_Server.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

volatile sig_atomic_t stop_server = 0;
void on_term(int) { stop_server = 1; }

void raise_descriptor_limit()
{
    rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The server's user and system CPU seconds so far.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the name: state is field 3; utime and stime are 14, 15.
    const char* p = line.c_str() + close + 2;
    unsigned long long utime = 0, stime = 0;
    int field = 3;
    while (*p && field < 14) {
        if (*p++ == ' ')
            ++field;
    }
    std::sscanf(p, "%llu %llu", &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process's involuntary context switches so far (it was runnable and
// another task took its core: on a shared machine the main cause of a long
// round trip).
unsigned long long preemptions(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0)
            return std::strtoull(line.c_str() + 27, nullptr, 10);
    return 0;
}

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    return v[at];
}

} // namespace

int main(int argc, char** argv)
{
    int players = 1000;
    double seconds = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--players"))
            players = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    raise_descriptor_limit();
    const int tables = (players + 3) / 4;

    hall::Table_Rules rules;
    rules.seed = 2024;
    rules.act_period_ms = 0; // steady play; act changes only pause the moles
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        signal(SIGTERM, on_term);
        hall::Table_Server server(rules, 0, tables);
        server.set_log(nullptr);
        if (!server.listen("127.0.0.1", 0))
            ::_exit(1);
        const WORD port = server.port();
        if (::write(ready[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        const std::uint64_t start = hall::steady_us();
        while (!stop_server)
            server.run_once(2000, (hall::steady_us() - start) / 1000);
        ::_exit(0);
    }
    ::close(ready[1]);
    WORD port = 0;
    if (child < 0 || ::read(ready[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "bench_table_load: the server did not start\n");
        return 1;
    }

    hall::Load_Options options;
    options.port = port;
    options.seats = players;
    hall::Load_Client client(options);
    if (!client.open()) {
        std::fprintf(stderr, "bench_table_load: no connection\n");
        ::kill(child, SIGTERM);
        return 1;
    }
    const std::uint64_t seat_deadline = hall::steady_us() + 20000000;
    while (client.figures().seated + client.figures().refused < players && hall::steady_us() < seat_deadline)
        client.run_once(1000);
    // Warm up: the first moles come 1.5 s after the seat.
    const std::uint64_t warm = hall::steady_us() + 3000000;
    while (hall::steady_us() < warm)
        client.run_once(1000);
    client.reset_figures();

    const double cpu_before = cpu_seconds(child);
    const unsigned long long server_preempted = preemptions(child), client_preempted = preemptions(::getpid());
    const std::uint64_t start = hall::steady_us();
    const std::uint64_t end = start + static_cast<std::uint64_t>(seconds * 1e6);
    while (hall::steady_us() < end)
        client.run_once(1000);
    const double wall = static_cast<double>(hall::steady_us() - start) / 1e6;
    const double cpu = cpu_seconds(child) - cpu_before;
    const unsigned long long server_preemptions = preemptions(child) - server_preempted;
    const unsigned long long client_preemptions = preemptions(::getpid()) - client_preempted;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);

    const hall::Load_Figures& f = client.figures();
    std::printf("players seated %d of %d (%d refused, %d lost), %d tables, %.1f s measured\n", f.seated, players,
                f.refused, f.lost, tables, wall);
    std::printf("mole-ups %llu, strikes %llu, results %llu, errors %llu (%.0f strikes/s)\n",
                static_cast<unsigned long long>(f.mole_ups), static_cast<unsigned long long>(f.strikes),
                static_cast<unsigned long long>(f.results), static_cast<unsigned long long>(f.errors),
                static_cast<double>(f.strikes) / wall);
    std::printf("strike round trip ms: p50 %.3f  p99 %.3f  max %.3f\n", percentile(f.round_trip_ms, 0.50),
                percentile(f.round_trip_ms, 0.99), percentile(f.round_trip_ms, 1.0));
    std::printf("server CPU: %.1f%% of one core, %.2f us per player per second\n", 100.0 * cpu / wall,
                1e6 * cpu / wall / std::max(1, f.seated));
    std::printf("preempted while measuring: server %llu, players %llu times; load average %.1f on %ld cores\n",
                server_preemptions, client_preemptions, load_average(), ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("table load p99 ms at %d players: %.3f\n", players, percentile(f.round_trip_ms, 0.99));
    return f.seated == players ? 0 : 1;
}

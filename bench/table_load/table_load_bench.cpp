// bench_table_load: a game server holding 250 tables of four (in a child
// process of its own, on the epoll back end) and 1,000 headless players
// from this process, all on loopback. After every player is seated and a
// warm-up, it measures for a fixed time: the round trip from a strike
// record sent to its strike result received (p50, p99, max), and the
// server's CPU time per player, and how often the server and the players
// were preempted meanwhile (with the machine's load). Last line:
//   table load p99 ms at 1000 players: X
// Options: --players N (default 1000), --seconds S (default 15).
//
// --attack NAME (lockout, waiting, swarm, churn; see Attack_Clients.h) runs
// twice in one run, the same honest crowd (100 players by default, from
// 127.0.0.1, which the server treats as a trusted gateway) first alone and
// then beside the attacker from 127.0.0.2 under the server's limits, and
// prints the honest players' seat time and round trips side by side. Last
// line:
//   table load attack NAME p99 ms: control X attack Y
// --open lifts the per-address limits for everyone (the server as it was
// before them), --unbatched writes each frame as it is sent.
//
// --watchers N runs twice in one run, the players first alone and then with
// N watchers (from another process, spread evenly over every table's
// chairs, each reading all it is sent) at a --watch-delay of S seconds
// (default 2, so their traffic flows during the measurement; --watch-step
// MS a fixed step for them instead of the server's own, which grows with
// the crowd; --watch-slice US the part of a round they may take; --poll
// KIND the server's back end), and prints
// the players' round trips side by side and the server's memory per
// watcher (its resident size with them, less without, over N). Last line:
//   table load watchers N p99 ms: control X watched Y
#include "Attack_Clients.h"

#include "Process_Figures.h"
#include "server/Load_Client.h"
#include "server/Table_Server.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using bench_table::cpu_seconds;
using bench_table::preemptions;
using bench_table::raise_descriptor_limit;

volatile sig_atomic_t stop_server = 0;
void on_term(int) { stop_server = 1; }

// The process's resident memory in KB.
long resident_kb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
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

struct Bench_Options
{
    int players = 1000;
    bool players_given = false;
    double seconds = 15;
    std::string attack;
    bool open = false;      // no per-address limits
    bool unbatched = false; // one write per frame
    int watchers = 0;
    double watch_delay = 2;
    int watch_step_ms = -1; // the server's own unless given
    kivn::Poll_Kind poll = kivn::Poll_Kind::best;
    int watch_slice_us = -1; // the server's own unless given
};

// Watchers in a process of their own: each asks for its chair and then
// reads whatever comes, as fast as it comes. It writes how many began
// watching to ready_fd once all have asked (or the time ran out), then
// reads on until told to stop; its last figures go to the same pipe.
struct Watch_Figures {
    long watching = 0;
    long refused = 0;
    long closed = 0;
    unsigned long long bytes = 0;
};

volatile sig_atomic_t stop_watchers = 0;
void on_watchers_term(int) { stop_watchers = 1; }

void run_watchers(WORD port, int count, int tables, int ready_fd)
{
    const int ep = ::epoll_create1(0);
    std::vector<int> fds;
    std::vector<hall::Frame_Reader> readers(static_cast<std::size_t>(count));
    Watch_Figures f;
    bool told = false;
    const std::uint64_t give_up = hall::steady_us() + 60000000;
    std::vector<std::uint8_t> buf(65536);
    epoll_event events[256];
    const auto pump = [&](int wait_ms) {
        const int n = ::epoll_wait(ep, events, 256, wait_ms);
        for (int e = 0; e < n; ++e) {
            const int i = static_cast<int>(events[e].data.u32);
            for (;;) {
                const ssize_t got = ::recv(fds[i], buf.data(), buf.size(), 0);
                if (got == 0) {
                    ++f.closed;
                    ::epoll_ctl(ep, EPOLL_CTL_DEL, fds[i], nullptr);
                    break;
                }
                if (got < 0)
                    break;
                f.bytes += static_cast<unsigned long long>(got);
                readers[i].feed(buf.data(), static_cast<std::size_t>(got));
                hall::Frame_Reader::Frame fr;
                while (readers[i].next(fr) == hall::Frame_Reader::Result::frame)
                    if (fr.main == hall::MDM_ACCOUNT)
                        fr.sub == hall::SUB_L_LOOKING ? ++f.watching : ++f.refused;
            }
        }
    };
    for (int i = 0; i < count && !stop_watchers; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                ::close(fd);
            ++f.refused;
            continue;
        }
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<std::uint32_t>(fds.size());
        fds.push_back(fd);
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        const hall::Lobby_Look look{static_cast<WORD>(i % tables), static_cast<WORD>((i / tables) % 4)};
        std::vector<std::uint8_t> frame;
        hall::append_frame(frame, hall::MDM_ACCOUNT, hall::SUB_L_LOOK, &look, sizeof look);
        (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        // A few hundred at a time, so the server's waiting room never fills.
        if (i % 200 == 199)
            while (f.watching + f.refused + f.closed < i + 1 - 200 && hall::steady_us() < give_up)
                pump(10);
    }
    while (!stop_watchers) {
        if (!told &&
            (f.watching + f.refused + f.closed >= static_cast<long>(fds.size()) || hall::steady_us() > give_up)) {
            told = true;
            (void)::write(ready_fd, &f.watching, sizeof f.watching);
        }
        pump(5);
    }
    (void)::write(ready_fd, &f, sizeof f);
    ::_exit(0);
}

struct Phase
{
    std::string name;
    int players = 0;
    int seated = 0;
    int refused = 0;
    int lost = 0;
    double seat_seconds = 0; // from the first connect until all were seated
    double wall = 0;
    double cpu = 0;
    unsigned long long server_preemptions = 0, client_preemptions = 0;
    hall::Load_Figures figures;
    bench::Attack_Figures attack;
    int watchers = 0;
    Watch_Figures watch;
    long server_kb_before = 0, server_kb_after = 0;
};

volatile int stop_attack = 0;
void on_attack_term(int) { stop_attack = 1; }

Phase run_phase(const Bench_Options& o, const std::string& attack, int watchers = 0)
{
    Phase phase;
    phase.name = attack.empty() ? (watchers > 0 ? "watched" : "control") : attack;
    phase.watchers = watchers;
    phase.players = o.players;
    // With an attacker: one table more, the attacker's address's share,
    // and for the swarm room for all of it, so that without the limits
    // (--open) every one of its connections sits.
    const int tables = (o.players + 3) / 4 + (o.attack.empty() ? 0 : 1) + (o.attack == "swarm" ? 400 : 0);

    hall::Table_Rules rules;
    rules.seed = 2024;
    rules.act_period_ms = 0; // steady play; act changes only pause the moles
    hall::Server_Limits limits;
    limits.batch_output = !o.unbatched;
    limits.watchers = static_cast<std::uint32_t>(std::max(1024, o.watchers));
    limits.watch_delay_ms = static_cast<std::uint32_t>(o.watch_delay * 1000);
    if (o.watch_slice_us >= 0)
        limits.watch_slice_us = static_cast<std::uint32_t>(o.watch_slice_us);
    if (o.watch_step_ms >= 0) {
        // A fixed step, however many watch.
        limits.watch_step_ms = static_cast<std::uint32_t>(o.watch_step_ms);
        limits.watch_writes_per_second = 0;
    }
    if (o.open) {
        limits.address.waiting = limits.address.seats = 1000000;
        limits.address.connects_per_second = limits.address.connect_burst = 1000000;
        limits.address.join_burst = limits.address.joins_per_minute = 1000000;
        limits.address.frames_per_second = limits.address.frame_burst = 100000000;
        limits.round_budget = 100000000;
    }
    int ready[2];
    if (::pipe(ready) != 0)
        return phase;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        signal(SIGTERM, on_term);
        hall::Table_Server server(rules, 0, tables, limits, o.poll);
        server.set_log(std::getenv("BENCH_SERVER_LOG") ? stderr : nullptr);
        // The honest crowd comes through one address, as from a gateway.
        server.exempt_address("127.0.0.1");
        if (!server.listen("127.0.0.1", 0))
            ::_exit(1);
        const WORD port = server.port();
        if (::write(ready[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        const std::uint64_t start = hall::steady_us();
        while (!stop_server)
            server.run_once(2000, (hall::steady_us() - start) / 1000);
        const auto& c = server.counters();
        std::fprintf(stderr, "  server (%s): frames in %llu, out %llu in %llu writes, held %llu, flood drops %llu\n",
                     attack.empty() ? "control" : attack.c_str(), static_cast<unsigned long long>(c.frames_in),
                     static_cast<unsigned long long>(c.frames_out), static_cast<unsigned long long>(c.writes),
                     static_cast<unsigned long long>(c.held), static_cast<unsigned long long>(server.flood_drops()));
        ::_exit(0);
    }
    ::close(ready[1]);
    WORD port = 0;
    if (child < 0 || ::read(ready[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "bench_table_load: the server did not start\n");
        return phase;
    }
    ::close(ready[0]);

    pid_t attacker = -1;
    pid_t watcher_pid = -1;
    int watch_pipe = -1;
    int figures_pipe[2] = {-1, -1};
    if (!attack.empty()) {
        if (::pipe(figures_pipe) != 0)
            return phase;
        attacker = ::fork();
        if (attacker == 0) {
            ::close(figures_pipe[0]);
            signal(SIGTERM, on_attack_term);
            raise_descriptor_limit();
            const bench::Attack_Figures f = bench::run_attack(attack, port, tables, 3600, &stop_attack);
            if (::write(figures_pipe[1], &f, sizeof f) != sizeof f)
                ::_exit(1);
            ::_exit(0);
        }
        ::close(figures_pipe[1]);
        // The attack is under way before the honest players come.
        const std::uint64_t settle = hall::steady_us() + 2000000;
        while (hall::steady_us() < settle)
            ::usleep(10000);
    }

    hall::Load_Options options;
    options.port = port;
    options.seats = o.players;
    hall::Load_Client client(options);
    const std::uint64_t seat_start = hall::steady_us();
    if (client.open()) {
        const std::uint64_t seat_deadline = hall::steady_us() + 20000000;
        while (client.figures().seated + client.figures().refused < o.players && hall::steady_us() < seat_deadline)
            client.run_once(1000);
        phase.seat_seconds = static_cast<double>(hall::steady_us() - seat_start) / 1e6;
        // Warm up: the first moles come 1.5 s after the seat.
        const std::uint64_t warm = hall::steady_us() + 3000000;
        while (hall::steady_us() < warm)
            client.run_once(1000);
        if (watchers > 0) {
            int pipe_fd[2];
            if (::pipe(pipe_fd) == 0) {
                phase.server_kb_before = resident_kb(child);
                std::fflush(stdout);
                watcher_pid = ::fork();
                if (watcher_pid == 0) {
                    ::close(pipe_fd[0]);
                    signal(SIGTERM, on_watchers_term);
                    raise_descriptor_limit();
                    run_watchers(port, watchers, tables, pipe_fd[1]);
                }
                ::close(pipe_fd[1]);
                watch_pipe = pipe_fd[0];
                ::fcntl(watch_pipe, F_SETFL, O_NONBLOCK);
                // The players play on while the watchers come; then the
                // delay passes so that the watchers' traffic flows.
                long watching = 0;
                while (::read(watch_pipe, &watching, sizeof watching) != sizeof watching)
                    client.run_once(1000);
                const std::uint64_t flowing =
                    hall::steady_us() + static_cast<std::uint64_t>(o.watch_delay * 1e6) + 2000000;
                while (hall::steady_us() < flowing)
                    client.run_once(1000);
                phase.server_kb_after = resident_kb(child);
                std::printf("[watched] %ld watchers watching; server resident %ld KB before them, %ld KB with them\n",
                            watching, phase.server_kb_before, phase.server_kb_after);
            }
        }
        client.reset_figures();

        const double cpu_before = cpu_seconds(child);
        const unsigned long long server_preempted = preemptions(child), client_preempted = preemptions(::getpid());
        const std::uint64_t start = hall::steady_us();
        const std::uint64_t end = start + static_cast<std::uint64_t>(o.seconds * 1e6);
        while (hall::steady_us() < end)
            client.run_once(1000);
        phase.wall = static_cast<double>(hall::steady_us() - start) / 1e6;
        phase.cpu = cpu_seconds(child) - cpu_before;
        phase.server_preemptions = preemptions(child) - server_preempted;
        phase.client_preemptions = preemptions(::getpid()) - client_preempted;
    } else {
        std::fprintf(stderr, "bench_table_load: no connection\n");
    }
    if (attacker > 0) {
        ::kill(attacker, SIGTERM);
        bench::Attack_Figures got;
        if (::read(figures_pipe[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
            phase.attack = got;
        ::close(figures_pipe[0]);
        ::waitpid(attacker, nullptr, 0);
    }
    if (watcher_pid > 0) {
        ::kill(watcher_pid, SIGTERM);
        ::fcntl(watch_pipe, F_SETFL, 0);
        Watch_Figures got;
        if (::read(watch_pipe, &got, sizeof got) == static_cast<ssize_t>(sizeof got))
            phase.watch = got;
        ::close(watch_pipe);
        ::waitpid(watcher_pid, nullptr, 0);
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    const hall::Load_Figures& f = client.figures();
    phase.seated = f.seated;
    phase.refused = f.refused;
    phase.lost = f.lost;
    phase.figures = f;
    return phase;
}

void print_phase(const Phase& p)
{
    const hall::Load_Figures& f = p.figures;
    const double wall = std::max(p.wall, 1e-9);
    std::printf("[%s] players seated %d of %d in %.2f s (%d refused, %d lost), %.1f s measured\n", p.name.c_str(),
                p.seated, p.players, p.seat_seconds, p.refused, p.lost, p.wall);
    std::printf("[%s] mole-ups %llu, strikes %llu, results %llu, errors %llu (%.0f strikes/s)\n", p.name.c_str(),
                static_cast<unsigned long long>(f.mole_ups), static_cast<unsigned long long>(f.strikes),
                static_cast<unsigned long long>(f.results), static_cast<unsigned long long>(f.errors),
                static_cast<double>(f.strikes) / wall);
    std::printf("[%s] strike round trip ms: p50 %.3f  p99 %.3f  max %.3f\n", p.name.c_str(),
                percentile(f.round_trip_ms, 0.50), percentile(f.round_trip_ms, 0.99), percentile(f.round_trip_ms, 1.0));
    std::printf("[%s] server CPU: %.1f%% of one core, %.2f us per player per second\n", p.name.c_str(),
                100.0 * p.cpu / wall, 1e6 * p.cpu / wall / std::max(1, p.seated));
    std::printf("[%s] preempted while measuring: server %llu, players %llu times; load average %.1f on %ld cores\n",
                p.name.c_str(), p.server_preemptions, p.client_preemptions, load_average(),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    if (p.watchers > 0)
        std::printf("[%s] watchers: %ld of %d watching, %ld refused, %ld closed by the server, %.1f MB read; server "
                    "memory %.1f KB per watcher\n",
                    p.name.c_str(), p.watch.watching, p.watchers, p.watch.refused, p.watch.closed,
                    static_cast<double>(p.watch.bytes) / 1e6,
                    static_cast<double>(p.server_kb_after - p.server_kb_before) / std::max(1L, p.watch.watching));
    if (p.attack.opened > 0)
        std::printf("[%s] attacker: %llu connections opened, %llu closed by the server, %llu frames sent\n",
                    p.name.c_str(), static_cast<unsigned long long>(p.attack.opened),
                    static_cast<unsigned long long>(p.attack.closed), static_cast<unsigned long long>(p.attack.frames));
}

} // namespace

int main(int argc, char** argv)
{
    Bench_Options o;
    for (int i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (!std::strcmp(argv[i], "--players")) {
            o.players = std::max(1, std::atoi(value));
            o.players_given = true;
            ++i;
        } else if (!std::strcmp(argv[i], "--seconds")) {
            o.seconds = std::max(1.0, std::atof(value));
            ++i;
        } else if (!std::strcmp(argv[i], "--attack")) {
            o.attack = value;
            ++i;
        } else if (!std::strcmp(argv[i], "--watchers")) {
            o.watchers = std::max(0, std::atoi(value));
            ++i;
        } else if (!std::strcmp(argv[i], "--watch-delay")) {
            o.watch_delay = std::min(300.0, std::max(0.0, std::atof(value)));
            ++i;
        } else if (!std::strcmp(argv[i], "--watch-step")) {
            o.watch_step_ms = std::max(0, std::atoi(value));
            ++i;
        } else if (!std::strcmp(argv[i], "--watch-slice")) {
            o.watch_slice_us = std::max(0, std::atoi(value));
            ++i;
        } else if (!std::strcmp(argv[i], "--poll")) {
            if (!kivn::parse_poll_kind(value, &o.poll)) {
                std::fprintf(stderr, "bench_table_load: unknown poll %s (best, select, epoll, uring)\n", value);
                return 2;
            }
            ++i;
        } else if (!std::strcmp(argv[i], "--open")) {
            o.open = true;
        } else if (!std::strcmp(argv[i], "--unbatched")) {
            o.unbatched = true;
        } else {
            std::fprintf(stderr, "bench_table_load: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!o.attack.empty() && !bench::known_attack(o.attack)) {
        std::fprintf(stderr, "bench_table_load: unknown attack %s (lockout, waiting, swarm, churn)\n",
                     o.attack.c_str());
        return 2;
    }
    if (!o.attack.empty() && !o.players_given)
        o.players = 100;
    raise_descriptor_limit();
    std::printf("bench_table_load: %d honest players%s%s%s\n", o.players,
                o.attack.empty() ? "" : (", attack " + o.attack).c_str(), o.open ? ", no per-address limits" : "",
                o.unbatched ? ", one write per frame" : "");

    const Phase control = run_phase(o, "");
    print_phase(control);
    if (o.watchers > 0) {
        const Phase watched = run_phase(o, "", o.watchers);
        print_phase(watched);
        const double p99c = percentile(control.figures.round_trip_ms, 0.99);
        const double p99w = percentile(watched.figures.round_trip_ms, 0.99);
        std::printf("side by side: strikes/s %.0f / %.0f; p50 ms %.3f / %.3f; p99 ms %.3f / %.3f (%+.3f); server CPU "
                    "%.1f%% / %.1f%%; server memory %.1f KB a watcher\n",
                    static_cast<double>(control.figures.strikes) / std::max(control.wall, 1e-9),
                    static_cast<double>(watched.figures.strikes) / std::max(watched.wall, 1e-9),
                    percentile(control.figures.round_trip_ms, 0.5), percentile(watched.figures.round_trip_ms, 0.5),
                    p99c, p99w, p99w - p99c, 100.0 * control.cpu / std::max(control.wall, 1e-9),
                    100.0 * watched.cpu / std::max(watched.wall, 1e-9),
                    static_cast<double>(watched.server_kb_after - watched.server_kb_before) /
                        std::max(1L, watched.watch.watching));
        std::printf("table load watchers %d p99 ms: control %.3f watched %.3f\n", o.watchers, p99c, p99w);
        return control.seated == o.players && watched.seated == o.players ? 0 : 1;
    }
    if (o.attack.empty()) {
        std::printf("table load p99 ms at %d players: %.3f\n", o.players, percentile(control.figures.round_trip_ms, 0.99));
        return control.seated == o.players ? 0 : 1;
    }
    const Phase attacked = run_phase(o, o.attack);
    print_phase(attacked);
    const double p99c = percentile(control.figures.round_trip_ms, 0.99);
    const double p99a = percentile(attacked.figures.round_trip_ms, 0.99);
    std::printf("side by side: seated %d / %d of %d in %.2f / %.2f s; strikes/s %.0f / %.0f; p99 ms %.3f / %.3f "
                "(+%.3f)\n",
                control.seated, attacked.seated, o.players, control.seat_seconds, attacked.seat_seconds,
                static_cast<double>(control.figures.strikes) / std::max(control.wall, 1e-9),
                static_cast<double>(attacked.figures.strikes) / std::max(attacked.wall, 1e-9), p99c, p99a, p99a - p99c);
    std::printf("table load attack %s p99 ms: control %.3f attack %.3f\n", o.attack.c_str(), p99c, p99a);
    return control.seated == o.players && attacked.seated == o.players ? 0 : 1;
}

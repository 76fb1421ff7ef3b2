// bench_echo: the same echo load against five echo servers, each in a child
// process of its own: kivn on its select, epoll and io_uring back ends,
// libevent on bufferevents and libevent on plain event callbacks (written
// the way kivn's server is), at 64, 512, 1,000 and 10,000 concurrent
// loopback connections. Prints messages per second and the server's CPU
// time per message for each, the ratio of each kivn back end to
// libevent-plain, and "echo ratio kivn-best/libevent at N: X": the fastest
// kivn back end against the faster libevent server, with both servers' CPU
// per message beside it. The select back end cannot watch descriptors past
// 1024: at 10,000 it refuses them (and says so), and its run fails. The
// last line is the kivn-best ratio at 10,000.
// The client runs on several threads (2 unless --client-threads N says
// otherwise), the same for every server, so that the one-threaded server
// is what limits the rate. Each figure is the median of the alternating
// runs (3 unless --trials N), with the server's CPU time per message of
// the same runs. Connection counts given as arguments replace the four
// sizes (e.g. "bench_echo --trials 7 10000"). --plot FILE writes the
// figures as FILE.dat and, through gnuplot, a plot of messages per second
// against connections for every server (FILE.svg, or FILE when it ends
// in .svg or .png). --only NAMES runs only the servers named in it (for
// example "--only kivn-epoll" under a profiler).
// So that the figure is the server's: the server runs alone on one core
// (the idlest one as it starts) and the client threads on the others,
// the same for every server (--no-pin leaves placement to the scheduler);
// the client threads spin on their epoll rather than sleep (--client-wait
// sleep to let them sleep), since on loopback every wake-up of a sleeping
// client is paid inside the server's send.
#include "EchoClient.h"
#include "EchoServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int message_size = 128;
const long long messages_per_run = 64000; // at least; 10 per connection when there are more
int trials = 3;
int client_threads = 2;
const char* plot_path = nullptr;
const char* only = nullptr; // --only: the servers whose names it holds (for profiling one)
bool client_spin = true;
bool pinning = true;
cpu_set_t all_cores; // the cores this process was given
int server_cpu = -1; // the core the next server runs on, -1: unpinned
// Later trials of a size are skipped once this much time has gone, so that
// a busy machine cannot stretch the run past two minutes (more when more
// trials are asked for).
double time_budget_seconds = 90;

std::uint16_t free_loopback_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

typedef int (*Server)(std::uint16_t, int);

// Starts a server in a child process; answers its pid (0 on failure).
pid_t start_server(Server server, std::uint16_t port)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return 0;
    std::fflush(stdout); // the child must not inherit unwritten output
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        if (server_cpu >= 0) {
            cpu_set_t alone;
            CPU_ZERO(&alone);
            CPU_SET(server_cpu, &alone);
            ::sched_setaffinity(0, sizeof alone, &alone);
        }
        ::_exit(server(port, ready[1]));
    }
    ::close(ready[1]);
    char answer = 0;
    pollfd entry = {ready[0], POLLIN, 0};
    const bool up = child > 0 && ::poll(&entry, 1, 5000) == 1 && ::read(ready[0], &answer, 1) == 1
        && answer == 'y';
    ::close(ready[0]);
    if (!up && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return 0;
    }
    return up ? child : 0;
}

void stop_server(pid_t child)
{
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

struct Run {
    double rate;           // messages per second, 0 on failure
    double cpu_us_per_msg; // the server's CPU per message
    double sleeps_per_msg; // how often the server slept, per message
};

void pin_server_apart();

// One run: a fresh server, the load, the server stopped.
Run measure(Server server, int connections)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        pin_server_apart();
        const std::uint16_t port = free_loopback_port();
        const pid_t child = port ? start_server(server, port) : 0;
        if (!child)
            continue;
        const long long total = std::max<long long>(messages_per_run, 10LL * connections);
        const Echo_Load load = {
            connections, static_cast<int>(total / connections), message_size, client_threads, static_cast<int>(child),
            client_spin};
        const Echo_Result result = run_echo_client(port, load);
        stop_server(child);
        if (!result.ok || result.messages == 0)
            return Run{0, 0, 0};
        return Run{result.messages_per_second(), 1e6 * result.server_cpu_seconds / static_cast<double>(result.messages),
                   static_cast<double>(result.server_sleeps) / static_cast<double>(result.messages)};
    }
    return Run{0, 0, 0};
}


// Each server and the client need a descriptor per connection.
void raise_descriptor_limit()
{
    rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Idle time per core so far, from /proc/stat (empty when unreadable).
std::vector<unsigned long long> idle_per_core()
{
    std::vector<unsigned long long> idle;
    std::FILE* in = std::fopen("/proc/stat", "r");
    if (!in)
        return idle;
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        int cpu = 0;
        unsigned long long user, nice, system, idle_time;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle_time) != 5)
            continue; // the "cpu " total line, or past the cores
        if (cpu >= 0 && cpu < CPU_SETSIZE) {
            if (static_cast<std::size_t>(cpu) >= idle.size())
                idle.resize(static_cast<std::size_t>(cpu) + 1, 0);
            idle[static_cast<std::size_t>(cpu)] = idle_time;
        }
    }
    std::fclose(in);
    return idle;
}

// Before each run: the core that was idlest over the last tenth of a second
// goes to the server alone, this process (the client threads) keeps the
// other cores it may use. On a machine shared with other work a fixed core
// could be one a compiler is busy on. Needs three cores at least, else
// nothing is pinned.
void pin_server_apart()
{
    if (!pinning)
        return;
    server_cpu = -1;
    if (::sched_setaffinity(0, sizeof all_cores, &all_cores) != 0 || CPU_COUNT(&all_cores) < 3)
        return;
    const std::vector<unsigned long long> before = idle_per_core();
    ::usleep(100000);
    const std::vector<unsigned long long> after = idle_per_core();
    unsigned long long most = 0;
    for (std::size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu)
        if (CPU_ISSET(cpu, &all_cores) && (server_cpu < 0 || after[cpu] - before[cpu] > most)) {
            server_cpu = static_cast<int>(cpu);
            most = after[cpu] - before[cpu];
        }
    if (server_cpu < 0)
        return;
    cpu_set_t others = all_cores;
    CPU_CLR(server_cpu, &others);
    if (::sched_setaffinity(0, sizeof others, &others) != 0)
        server_cpu = -1;
}

struct Peer {
    const char* name;
    Server server;
    std::vector<double> rates;
    std::vector<double> cpu_us_per_msg;
    std::vector<double> sleeps_per_msg;
};

// The median (the mean of the middle two of an even count); 0 when empty.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const int peer_count = 5;
const int libevent_bufferevent = 3; // the peers from here on are libevent's
const int libevent_plain = 4;
const char* const peer_titles[peer_count] = {"kivn select", "kivn epoll", "kivn io_uring", "libevent bufferevent",
                                             "libevent plain"};

struct Size_Figures {
    int connections = 0;
    double rate[peer_count] = {};
    double cpu[peer_count] = {};
};

bool ends_with(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The figures as a table (connections, then messages per second of each
// server; 0 for a failed run, left out of the plot) and, through gnuplot,
// a picture of them on a logarithmic connection axis.
void write_plot(const std::string& path, const std::vector<Size_Figures>& figures)
{
    const bool picture_named = ends_with(path, ".svg") || ends_with(path, ".png");
    const std::string stem = picture_named ? path.substr(0, path.size() - 4) : path;
    const std::string picture = picture_named ? path : path + ".svg";
    const std::string data = stem + ".dat";
    std::FILE* out = std::fopen(data.c_str(), "w");
    if (!out) {
        std::printf("echo plot: cannot write %s\n", data.c_str());
        return;
    }
    // The first row names the columns (messages per second, medians).
    std::fprintf(out, "connections");
    for (const char* title : peer_titles)
        std::fprintf(out, " \"%s\"", title);
    std::fprintf(out, "\n");
    for (const Size_Figures& f : figures) {
        std::fprintf(out, "%d", f.connections);
        for (double rate : f.rate)
            std::fprintf(out, " %.0f", rate);
        std::fprintf(out, "\n");
    }
    std::fclose(out);
    std::FILE* gnuplot = ::popen("gnuplot", "w");
    if (!gnuplot) {
        std::printf("echo plot: no gnuplot; figures in %s\n", data.c_str());
        return;
    }
    const bool png = ends_with(picture, ".png");
    std::fprintf(gnuplot,
                 "set terminal %s noenhanced size 800,500 font 'sans,11'\n"
                 "set output '%s'\n"
                 "set title 'Echo over loopback, 128-byte messages, one-threaded servers'\n"
                 "set xlabel 'concurrent connections'\nset ylabel 'messages per second'\n"
                 "set logscale x\nset xtics (64, 512, 1000, 10000)\nset grid\nset key outside right\n"
                 "set yrange [0:*]\nset datafile missing '0'\n"
                 "plot for [i=2:%d] '%s' using 1:i with linespoints lw 2 title columnheader(i)\n",
                 png ? "pngcairo" : "svg", picture.c_str(), peer_count + 1, data.c_str());
    const int status = ::pclose(gnuplot);
    std::printf(status == 0 ? "echo plot: %s (figures in %s)\n" : "echo plot: gnuplot failed; figures in %s%s\n",
                status == 0 ? picture.c_str() : data.c_str(), status == 0 ? data.c_str() : "");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {64, 512, 1000, 10000};
    std::vector<int> asked;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--client-threads") && i + 1 < argc)
            client_threads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--client-wait") && i + 1 < argc)
            client_spin = std::strcmp(argv[++i], "sleep") != 0;
        else if (!std::strcmp(argv[i], "--no-pin"))
            pinning = false;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--plot") && i + 1 < argc)
            plot_path = argv[++i];
        else if (!std::strcmp(argv[i], "--trials") && i + 1 < argc)
            trials = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            asked.push_back(std::atoi(argv[i]));
    }
    if (!asked.empty())
        sizes = asked;
    time_budget_seconds *= std::max(1.0, trials / 3.0);
    ::signal(SIGPIPE, SIG_IGN);
    raise_descriptor_limit();
    pinning = pinning && ::sched_getaffinity(0, sizeof all_cores, &all_cores) == 0;
    std::printf("echo: %d-byte messages, at least %lld per run, median of up to %d runs, servers alternating, "
                "%d client threads (%s)\n",
                message_size, messages_per_run, trials, client_threads, client_spin ? "spinning" : "sleeping");
    if (pinning)
        std::printf("echo: each server alone on the core idlest just before it starts, the client threads on the "
                    "other cores\n");
    else
        std::printf("echo: servers and client threads placed by the scheduler\n");
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double ratio_10000 = 0;
    std::vector<Size_Figures> figures;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int connections = sizes[s];
        Peer peers[peer_count] = {{"kivn-select", run_kivn_select_echo_server, {}, {}, {}},
                                  {"kivn-epoll", run_kivn_epoll_echo_server, {}, {}, {}},
                                  {"kivn-uring", run_kivn_uring_echo_server, {}, {}, {}},
                                  {"libevent-bufferevent", run_libevent_echo_server, {}, {}, {}},
                                  {"libevent-plain", run_libevent_plain_echo_server, {}, {}, {}}};
        for (int trial = 0; trial < trials; ++trial) {
            if (trial > 0 && elapsed() > time_budget_seconds * static_cast<double>(s + 1) / static_cast<double>(sizes.size()))
                break;
            for (Peer& p : peers) {
                if (only && !std::strstr(only, p.name))
                    continue;
                // Past its limit select refuses connections: one run shows it.
                if (p.server == run_kivn_select_echo_server && connections > 1000 && trial > 0)
                    continue;
                const Run run = measure(p.server, connections);
                p.rates.push_back(run.rate); // a failed run counts as 0
                if (run.rate > 0) {
                    p.cpu_us_per_msg.push_back(run.cpu_us_per_msg);
                    p.sleeps_per_msg.push_back(run.sleeps_per_msg);
                }
            }
        }
        Size_Figures f;
        f.connections = connections;
        for (int i = 0; i < peer_count; ++i) {
            const Peer& p = peers[i];
            f.rate[i] = median(p.rates);
            f.cpu[i] = median(p.cpu_us_per_msg);
            if (p.rates.empty())
                continue; // left out by --only
            // Rate times CPU per message ("busy"): near 1 when the server,
            // not the load, sets the pace.
            if (f.rate[i] > 0)
                std::printf("echo %-20s %5d connections: %10.0f msgs/s (median of %zu)  server CPU %5.2f us/msg, "
                            "%.3f sleeps/msg, busy %.2f of a core\n",
                            p.name, connections, f.rate[i], p.rates.size(), f.cpu[i], median(p.sleeps_per_msg),
                            f.rate[i] * f.cpu[i] * 1e-6);
            else
                std::printf("echo %-20s %5d connections: failed (connections refused)\n", p.name, connections);
        }
        figures.push_back(f);
        const double plain = f.rate[libevent_plain];
        for (int i = 0; i < libevent_bufferevent; ++i)
            if (!peers[i].rates.empty() && !peers[libevent_plain].rates.empty()) // both run (--only)
                std::printf("echo ratio %s/libevent-plain at %d: %.2f\n", peers[i].name, connections,
                            plain > 0 ? f.rate[i] / plain : 0);
        // The fastest of kivn against the faster of libevent.
        int best = 0;
        for (int i = 1; i < libevent_bufferevent; ++i)
            if (f.rate[i] > f.rate[best])
                best = i;
        const int peer = f.rate[libevent_plain] >= f.rate[libevent_bufferevent] ? libevent_plain : libevent_bufferevent;
        const double ratio = f.rate[peer] > 0 ? f.rate[best] / f.rate[peer] : 0;
        std::printf("echo ratio kivn-best/libevent at %d: %.2f  (%s %.2f us/msg server CPU, %s %.2f us/msg)\n",
                    connections, ratio, peers[best].name, f.cpu[best], peers[peer].name, f.cpu[peer]);
        if (connections == 10000)
            ratio_10000 = ratio;
        std::fflush(stdout);
    }
    if (plot_path)
        write_plot(plot_path, figures);
    if (std::find(sizes.begin(), sizes.end(), 10000) == sizes.end())
        return 0;
    std::printf("echo ratio kivn-best/libevent at 10000: %.2f\n", ratio_10000);
    return ratio_10000 > 0 ? 0 : 1;
}

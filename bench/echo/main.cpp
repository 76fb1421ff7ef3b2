// bench_echo: the same echo load against four echo servers, each in a child
// process of its own: kivn on its select and its epoll back end, libevent on
// bufferevents and libevent on plain event callbacks (written the way
// kivn's server is), at 64, 512, 1,000 and 10,000 concurrent loopback
// connections. Prints messages per second for each, and the ratio of kivn's
// epoll back end to the faster libevent server. The select back end cannot
// watch descriptors past 1024: at 10,000 it refuses them (and says so), and
// its run fails. Last line: "echo ratio kivn-epoll/libevent at 10000: X".
// The client runs on several threads (2 unless --client-threads N says
// otherwise), the same for every server, so that the one-threaded server
// is what limits the rate. Each figure is the median of the alternating
// runs (3 unless --trials N), with the server's CPU time per message of
// the same runs. Connection counts given as arguments replace the four
// sizes (e.g. "bench_echo --trials 7 10000").
#include "EchoClient.h"
#include "EchoServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
#include <vector>

namespace {

const int message_size = 128;
const long long messages_per_run = 64000; // at least; 10 per connection when there are more
int trials = 3;
int client_threads = 2;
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
};

// One run: a fresh server, the load, the server stopped.
Run measure(Server server, int connections)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t port = free_loopback_port();
        const pid_t child = port ? start_server(server, port) : 0;
        if (!child)
            continue;
        const long long total = std::max<long long>(messages_per_run, 10LL * connections);
        const Echo_Load load = {connections, static_cast<int>(total / connections), message_size, client_threads,
                                static_cast<int>(child)};
        const Echo_Result result = run_echo_client(port, load);
        stop_server(child);
        if (!result.ok || result.messages == 0)
            return Run{0, 0};
        return Run{result.messages_per_second(), 1e6 * result.server_cpu_seconds / static_cast<double>(result.messages)};
    }
    return Run{0, 0};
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

struct Peer {
    const char* name;
    Server server;
    std::vector<double> rates;
    std::vector<double> cpu_us_per_msg;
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {64, 512, 1000, 10000};
    std::vector<int> asked;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--client-threads") && i + 1 < argc)
            client_threads = std::max(1, std::atoi(argv[++i]));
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
    std::printf("echo: %d-byte messages, at least %lld per run, median of up to %d runs, servers alternating, "
                "%d client threads\n",
                message_size, messages_per_run, trials, client_threads);
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double ratio_10000 = 0;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const int connections = sizes[s];
        Peer peers[] = {{"kivn-select", run_kivn_select_echo_server, {}, {}},
                        {"kivn-epoll", run_kivn_epoll_echo_server, {}, {}},
                        {"libevent-bufferevent", run_libevent_echo_server, {}, {}},
                        {"libevent-plain", run_libevent_plain_echo_server, {}, {}}};
        for (int trial = 0; trial < trials; ++trial) {
            if (trial > 0 && elapsed() > time_budget_seconds * static_cast<double>(s + 1) / static_cast<double>(sizes.size()))
                break;
            for (Peer& p : peers) {
                // Past its limit select refuses connections: one run shows it.
                if (p.server == run_kivn_select_echo_server && connections > 1000 && trial > 0)
                    continue;
                const Run run = measure(p.server, connections);
                p.rates.push_back(run.rate); // a failed run counts as 0
                if (run.rate > 0)
                    p.cpu_us_per_msg.push_back(run.cpu_us_per_msg);
            }
        }
        double rate[4];
        for (int i = 0; i < 4; ++i) {
            const Peer& p = peers[i];
            rate[i] = median(p.rates);
            if (rate[i] > 0)
                std::printf("echo %-20s %5d connections: %10.0f msgs/s (median of %zu)  server CPU %5.2f us/msg\n",
                            p.name, connections, rate[i], p.rates.size(), median(p.cpu_us_per_msg));
            else
                std::printf("echo %-20s %5d connections: failed (connections refused)\n", p.name, connections);
        }
        const double libevent = std::max(rate[2], rate[3]);
        const double ratio = libevent > 0 ? rate[1] / libevent : 0;
        std::printf("echo ratio kivn-select/libevent at %d: %.2f\n", connections,
                    libevent > 0 ? rate[0] / libevent : 0);
        std::printf("echo ratio kivn-epoll/libevent at %d: %.2f\n", connections, ratio);
        if (connections == 10000)
            ratio_10000 = ratio;
        std::fflush(stdout);
    }
    if (std::find(sizes.begin(), sizes.end(), 10000) == sizes.end())
        return 0;
    std::printf("echo ratio kivn-epoll/libevent at 10000: %.2f\n", ratio_10000);
    return ratio_10000 > 0 ? 0 : 1;
}

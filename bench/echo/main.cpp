// bench_echo: the same echo load against four echo servers, each in a child
// process of its own: kivn on its select and its epoll back end, libevent on
// bufferevents and libevent on plain event callbacks (written the way
// kivn's server is), at 64, 512, 1,000 and 10,000 concurrent loopback
// connections. Prints messages per second for each, and the ratio of kivn's
// epoll back end to the faster libevent server. The select back end cannot
// watch descriptors past 1024: at 10,000 it refuses them (and says so), and
// its run fails. Last line: "echo ratio kivn-epoll/libevent at 10000: X".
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

namespace {

const int message_size = 128;
const long long messages_per_run = 64000; // at least; 10 per connection when there are more
const int trials = 3;
// Later trials of a size are skipped once this much time has gone, so that
// a busy machine cannot stretch the run past two minutes.
const double time_budget_seconds = 90;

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

// One run: a fresh server, the load, the server stopped. 0 on failure.
double measure(Server server, int connections)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint16_t port = free_loopback_port();
        const pid_t child = port ? start_server(server, port) : 0;
        if (!child)
            continue;
        const long long total = std::max<long long>(messages_per_run, 10LL * connections);
        const Echo_Load load = {connections, static_cast<int>(total / connections), message_size};
        const Echo_Result result = run_echo_client(port, load);
        stop_server(child);
        return result.ok ? result.messages_per_second() : 0;
    }
    return 0;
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
    double best;
};

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    raise_descriptor_limit();
    std::printf("echo: %d-byte messages, at least %lld per run, best of up to %d runs, servers alternating\n",
                message_size, messages_per_run, trials);
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double ratio_10000 = 0;
    const int sizes[] = {64, 512, 1000, 10000};
    for (std::size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
        const int connections = sizes[s];
        Peer peers[] = {{"kivn-select", run_kivn_select_echo_server, 0},
                        {"kivn-epoll", run_kivn_epoll_echo_server, 0},
                        {"libevent-bufferevent", run_libevent_echo_server, 0},
                        {"libevent-plain", run_libevent_plain_echo_server, 0}};
        for (int trial = 0; trial < trials; ++trial) {
            if (trial > 0 && elapsed() > time_budget_seconds * static_cast<double>(s + 1) / 4.0)
                break;
            for (Peer& p : peers) {
                // Past its limit select refuses connections: one run shows it.
                if (p.server == run_kivn_select_echo_server && connections > 1000 && trial > 0)
                    continue;
                p.best = std::max(p.best, measure(p.server, connections));
            }
        }
        for (const Peer& p : peers) {
            if (p.best > 0)
                std::printf("echo %-20s %5d connections: %10.0f msgs/s\n", p.name, connections, p.best);
            else
                std::printf("echo %-20s %5d connections: failed (connections refused)\n", p.name, connections);
        }
        const double libevent = std::max(peers[2].best, peers[3].best);
        const double ratio = libevent > 0 ? peers[1].best / libevent : 0;
        std::printf("echo ratio kivn-select/libevent at %d: %.2f\n", connections,
                    libevent > 0 ? peers[0].best / libevent : 0);
        std::printf("echo ratio kivn-epoll/libevent at %d: %.2f\n", connections, ratio);
        if (connections == 10000)
            ratio_10000 = ratio;
        std::fflush(stdout);
    }
    std::printf("echo ratio kivn-epoll/libevent at 10000: %.2f\n", ratio_10000);
    return ratio_10000 > 0 ? 0 : 1;
}

// bench_echo: the same echo load against an echo server on kivn and one on
// libevent, each in a child process of its own, at 64 and 512 concurrent
// loopback connections. Prints messages per second for each and the ratio.
#include "EchoClient.h"
#include "EchoServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const int message_size = 128;
const long long messages_per_run = 64000;
const int trials = 3;
// Later trials are skipped once this much time has gone, so that a busy
// machine cannot stretch the run past a minute.
const double time_budget_seconds = 35;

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
        const Echo_Load load = {connections, static_cast<int>(messages_per_run / connections),
                                message_size};
        const Echo_Result result = run_echo_client(port, load);
        stop_server(child);
        return result.ok ? result.messages_per_second() : 0;
    }
    return 0;
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    std::printf("echo: %lld messages of %d bytes per run, best of up to %d runs, servers alternating\n",
                messages_per_run, message_size, trials);
    double ratio_64 = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    for (const int connections : {64, 512}) {
        double best_kivn = 0, best_libevent = 0;
        for (int trial = 0; trial < trials; ++trial) {
            if (trial > 0 && elapsed() > time_budget_seconds * (connections == 64 ? 0.5 : 1.0))
                break;
            best_kivn = std::max(best_kivn, measure(run_kivn_echo_server, connections));
            best_libevent = std::max(best_libevent, measure(run_libevent_echo_server, connections));
        }
        std::printf("echo kivn     %3d connections: %10.0f msgs/s\n", connections, best_kivn);
        std::printf("echo libevent %3d connections: %10.0f msgs/s\n", connections, best_libevent);
        const double ratio = best_libevent > 0 ? best_kivn / best_libevent : 0;
        std::printf("echo ratio kivn/libevent at %d: %.2f\n", connections, ratio);
        if (connections == 64)
            ratio_64 = ratio;
        std::fflush(stdout);
    }
    std::printf("echo ratio kivn/libevent at 64: %.2f\n", ratio_64);
    return ratio_64 > 0 ? 0 : 1;
}

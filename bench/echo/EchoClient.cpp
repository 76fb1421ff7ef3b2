// The load: connections to an echo server on 127.0.0.1, each sending a fixed-
// size message and waiting for its echo before sending the next.
#include "EchoClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Connection {
    int fd = -1;
    int received = 0; // bytes of the current echo
    int remaining = 0;
};

bool send_message(const Connection& c, const std::string& message)
{
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(c.fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false; // a 128-byte message always fits an idle socket's buffer
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int connect_loopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// A process's user and system CPU seconds so far (0 when unknown).
double cpu_seconds(int pid)
{
    if (pid <= 0)
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    std::FILE* in = std::fopen(path, "r");
    if (!in)
        return 0;
    char line[1024] = {};
    const std::size_t got = std::fread(line, 1, sizeof line - 1, in);
    std::fclose(in);
    line[got] = 0;
    const char* p = std::strrchr(line, ')');
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3, utime and stime are fields 14 and 15.
    for (int field = 2; p && *p && field < 14; ++p)
        if (*p == ' ')
            ++field;
    if (!p || std::sscanf(p, "%llu %llu", &utime, &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// How often a process has gone to sleep (voluntary context switches).
long long sleeps(int pid)
{
    if (pid <= 0)
        return 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    std::FILE* in = std::fopen(path, "r");
    if (!in)
        return 0;
    char line[256];
    long long count = 0;
    while (std::fgets(line, sizeof line, in))
        if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &count) == 1)
            break;
    std::fclose(in);
    return count;
}

// One client thread's share: its connections and its epoll.
struct Worker {
    int epoll_fd = -1;
    std::vector<Connection> connections;
};

// Runs the worker's connections first .. last - 1 through `rounds` echoes
// (the others stay idle); false on any failure. A spinning worker asks its
// epoll without waiting.
bool run_rounds(Worker& worker, std::size_t first, std::size_t last, int rounds, const std::string& message, bool spin)
{
    std::vector<Connection>& connections = worker.connections;
    int active = 0;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        c.received = 0;
        c.remaining = i >= first && i < last ? rounds : 0;
        if (c.remaining > 0) {
            if (!send_message(c, message))
                return false;
            ++active;
        }
    }
    std::vector<epoll_event> ready(std::max<std::size_t>(1, connections.size()));
    std::vector<char> chunk(64 * 1024);
    const int size = static_cast<int>(message.size());
    auto last_echo = std::chrono::steady_clock::now();
    while (active > 0) {
        const int n = ::epoll_wait(worker.epoll_fd, ready.data(), static_cast<int>(ready.size()), spin ? 0 : 10000);
        if (n < 0 || (n == 0 && !spin))
            return false; // ten seconds without an echo: the server is stuck
        if (n == 0) {
            if (std::chrono::steady_clock::now() - last_echo > std::chrono::seconds(10))
                return false;
            continue;
        }
        last_echo = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            Connection& c = connections[ready[i].data.u32];
            for (;;) {
                const ssize_t got = ::recv(c.fd, chunk.data(), chunk.size(), 0);
                if (got < 0)
                    break; // drained
                if (got == 0)
                    return false;
                c.received += static_cast<int>(got);
                if (static_cast<std::size_t>(got) < chunk.size())
                    break; // a short read took all there was
            }
            while (c.received >= size && c.remaining > 0) {
                c.received -= size;
                if (--c.remaining > 0) {
                    if (!send_message(c, message))
                        return false;
                } else {
                    --active;
                }
            }
        }
    }
    return true;
}

} // namespace

Echo_Result run_echo_client(std::uint16_t port, const Echo_Load& load)
{
    Echo_Result result = {false, 0, 0, 0, 0};
    const std::string message(static_cast<std::size_t>(load.message_size), 'm');
    const int threads = std::max(1, std::min(load.threads, load.connections));
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    bool ok = true;
    for (Worker& w : workers) {
        w.epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
        ok = ok && w.epoll_fd >= 0;
    }
    // Connections are made in batches, each served one echo before the next
    // batch: every connection is then accepted and being served before the
    // clock starts, and the listen queue (50) never overflows, which would
    // cost a one-second SYN retransmission. They are dealt to the workers
    // in turn.
    const int batch = 32;
    for (int first = 0; ok && first < load.connections; first += batch) {
        const int last = std::min(load.connections, first + batch);
        std::vector<std::size_t> batch_start(workers.size());
        for (std::size_t w = 0; w < workers.size(); ++w)
            batch_start[w] = workers[w].connections.size();
        for (int i = first; ok && i < last; ++i) {
            Worker& w = workers[static_cast<std::size_t>(i % threads)];
            Connection c;
            c.fd = connect_loopback(port);
            epoll_event interest = {};
            interest.events = EPOLLIN;
            interest.data.u32 = static_cast<std::uint32_t>(w.connections.size());
            w.connections.push_back(c);
            ok = c.fd >= 0 && ::epoll_ctl(w.epoll_fd, EPOLL_CTL_ADD, c.fd, &interest) == 0;
        }
        for (std::size_t w = 0; ok && w < workers.size(); ++w)
            ok = run_rounds(workers[w], batch_start[w], workers[w].connections.size(), 1, message, false);
    }
    if (ok) {
        std::vector<char> done(workers.size(), 0);
        std::vector<std::thread> running;
        const double cpu_before = cpu_seconds(load.server_pid);
        const long long sleeps_before = sleeps(load.server_pid);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t w = 0; w < workers.size(); ++w)
            running.emplace_back([&, w] {
                done[w] = run_rounds(workers[w], 0, workers[w].connections.size(), load.messages_per_connection,
                                     message, load.spin);
            });
        for (std::thread& t : running)
            t.join();
        const auto end = std::chrono::steady_clock::now();
        result.server_cpu_seconds = cpu_seconds(load.server_pid) - cpu_before;
        result.server_sleeps = sleeps(load.server_pid) - sleeps_before;
        ok = std::all_of(done.begin(), done.end(), [](char d) { return d != 0; });
        result.seconds = std::chrono::duration<double>(end - start).count();
        result.messages = static_cast<long long>(load.connections) * load.messages_per_connection;
    }
    result.ok = ok;
    // Reset rather than close politely: thousands of connections per run
    // would otherwise leave as many ports in TIME_WAIT for the next runs.
    const linger reset = {1, 0};
    for (Worker& w : workers) {
        for (Connection& c : w.connections)
            if (c.fd >= 0) {
                ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(c.fd);
            }
        if (w.epoll_fd >= 0)
            ::close(w.epoll_fd);
    }
    return result;
}

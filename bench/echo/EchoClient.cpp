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
#include <string>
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

// Runs the connections first .. last - 1 through `rounds` echoes (the
// others stay idle); false on any failure.
bool run_rounds(int epoll_fd, std::vector<Connection>& connections, std::size_t first,
                std::size_t last, int rounds, const std::string& message)
{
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
    std::vector<epoll_event> ready(connections.size());
    std::vector<char> chunk(64 * 1024);
    const int size = static_cast<int>(message.size());
    while (active > 0) {
        const int n = ::epoll_wait(epoll_fd, ready.data(), static_cast<int>(ready.size()), 10000);
        if (n <= 0)
            return false; // ten seconds without an echo: the server is stuck
        for (int i = 0; i < n; ++i) {
            Connection& c = connections[ready[i].data.u32];
            for (;;) {
                const ssize_t got = ::recv(c.fd, chunk.data(), chunk.size(), 0);
                if (got < 0)
                    break; // drained
                if (got == 0)
                    return false;
                c.received += static_cast<int>(got);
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
    Echo_Result result = {false, 0, 0};
    const std::string message(static_cast<std::size_t>(load.message_size), 'm');
    std::vector<Connection> connections(static_cast<std::size_t>(load.connections));
    const int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    bool ok = epoll_fd >= 0;
    // Connections are made in batches, each served one echo before the next
    // batch: every connection is then accepted and being served before the
    // clock starts, and the listen queue (50) never overflows, which would
    // cost a one-second SYN retransmission.
    const std::size_t batch = 32;
    for (std::size_t first = 0; ok && first < connections.size(); first += batch) {
        const std::size_t last = std::min(connections.size(), first + batch);
        for (std::size_t i = first; ok && i < last; ++i) {
            connections[i].fd = connect_loopback(port);
            epoll_event interest = {};
            interest.events = EPOLLIN;
            interest.data.u32 = static_cast<std::uint32_t>(i);
            ok = connections[i].fd >= 0
                && ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, connections[i].fd, &interest) == 0;
        }
        if (ok)
            ok = run_rounds(epoll_fd, connections, first, last, 1, message);
    }
    if (ok) {
        const auto start = std::chrono::steady_clock::now();
        ok = run_rounds(epoll_fd, connections, 0, connections.size(),
                        load.messages_per_connection, message);
        const auto end = std::chrono::steady_clock::now();
        result.seconds = std::chrono::duration<double>(end - start).count();
        result.messages = static_cast<long long>(load.connections) * load.messages_per_connection;
    }
    result.ok = ok;
    // Reset rather than close politely: thousands of connections per run
    // would otherwise leave as many ports in TIME_WAIT for the next runs.
    const linger reset = {1, 0};
    for (Connection& c : connections)
        if (c.fd >= 0) {
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(c.fd);
        }
    if (epoll_fd >= 0)
        ::close(epoll_fd);
    return result;
}

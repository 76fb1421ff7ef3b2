// The load: connections to an echo server on 127.0.0.1, each sending a
// fixed-size message and waiting for its echo before sending the next. The
// connections are shared among client threads (each with its own epoll),
// so that the client outpaces a one-threaded server and the figure is the
// server's, not the client's. A spinning client asks its epoll without
// waiting: the server then never pays for waking a client thread, which on
// loopback lands on the server's side of the wire (its send runs the
// client socket's receive and the wake-up) and which a server talking to
// other machines never pays.
#pragma once

#include <cstdint>

struct Echo_Load {
    int connections;
    int messages_per_connection;
    int message_size;
    int threads;
    int server_pid; // whose CPU time the timed part reads (0: none)
    bool spin;      // client threads poll without sleeping
};

struct Echo_Result {
    bool ok;
    long long messages;
    double seconds;
    double server_cpu_seconds; // user and system, over the timed part
    long long server_sleeps;   // the server's waits that slept, over the timed part
    double messages_per_second() const { return seconds > 0 ? messages / seconds : 0; }
};

Echo_Result run_echo_client(std::uint16_t port, const Echo_Load& load);

// The load: connections to an echo server on 127.0.0.1, each sending a
// fixed-size message and waiting for its echo before sending the next.
#pragma once

#include <cstdint>

struct Echo_Load {
    int connections;
    int messages_per_connection;
    int message_size;
};

struct Echo_Result {
    bool ok;
    long long messages;
    double seconds;
    double messages_per_second() const { return seconds > 0 ? messages / seconds : 0; }
};

Echo_Result run_echo_client(std::uint16_t port, const Echo_Load& load);

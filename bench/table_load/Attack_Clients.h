// Attack_Clients: the attacker of bench_table_load, from its own loopback
// address (127.0.0.2) on plain sockets, in a process of its own so that its
// work does not slow the honest players' loop. Each attack keeps going for
// as long as it runs: a connection the server closes is opened again.
//   lockout  4 x tables connections that join and then say nothing
//   waiting  max(64, chairs) connections that never join
//   swarm    1,600 connections that join and send 29 frames a second each
//            (strikes on empty holes, thunders without rage, hammer asks)
//   churn    200 connections that join and leave again at once, over and over
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct Attack_Figures
{
    std::uint64_t opened = 0;  // connections opened
    std::uint64_t closed = 0;  // closed by the server
    std::uint64_t frames = 0;  // frames sent
    std::uint64_t bytes_in = 0;
};

// Known attack names; false for any other.
bool known_attack(const std::string& name);

// Runs the attack against 127.0.0.1:port until stop is set (or seconds
// pass), then returns what it did.
Attack_Figures run_attack(const std::string& name, std::uint16_t port, int tables, double seconds,
                          volatile int* stop);

} // namespace bench

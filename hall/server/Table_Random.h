// Table_Random: the random numbers of a table's rules and its bots. The
// engine is std::mt19937, whose sequence the C++ standard fixes; the mapping
// to a range is our own, because the library's distributions may differ
// between standard libraries, and a table re-run from its seed (a replay,
// on Linux or Windows) must draw exactly what the live table drew.
#pragma once

#include <cstdint>
#include <random>

namespace hall {

class Table_Random
{
public:
    explicit Table_Random(std::uint32_t seed) : engine_(seed), seed_(seed) {}

    // A value in [low, high] (both inclusive; low <= high): the 32-bit draw
    // scaled by a 64-bit multiply, which keeps every value within one part
    // in 2^32 of equally likely and costs one draw.
    std::uint32_t between(std::uint32_t low, std::uint32_t high)
    {
        const std::uint64_t span = std::uint64_t(high) - low + 1;
        ++draws_;
        return low + std::uint32_t((std::uint64_t(engine_()) * span) >> 32);
    }

    // A value in [0, count) for count >= 1.
    int below(int count) { return int(between(0, std::uint32_t(count - 1))); }

    // Where the engine stands: its seed and the draws made since. A few
    // bytes instead of the engine's 2.5 KB, and a table's draws over a
    // week of play are skipped again in milliseconds.
    std::uint32_t seed() const { return seed_; }
    std::uint64_t draws() const { return draws_; }
    void restore(std::uint32_t seed, std::uint64_t draws)
    {
        engine_.seed(seed);
        engine_.discard(draws);
        seed_ = seed;
        draws_ = draws;
    }

private:
    std::mt19937 engine_;
    std::uint32_t seed_;
    std::uint64_t draws_ = 0;
};

} // namespace hall

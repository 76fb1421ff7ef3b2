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
    explicit Table_Random(std::uint32_t seed) : engine_(seed) {}

    // A value in [low, high] (both inclusive; low <= high): the 32-bit draw
    // scaled by a 64-bit multiply, which keeps every value within one part
    // in 2^32 of equally likely and costs one draw.
    std::uint32_t between(std::uint32_t low, std::uint32_t high)
    {
        const std::uint64_t span = std::uint64_t(high) - low + 1;
        return low + std::uint32_t((std::uint64_t(engine_()) * span) >> 32);
    }

    // A value in [0, count) for count >= 1.
    int below(int count) { return int(between(0, std::uint32_t(count - 1))); }

private:
    std::mt19937 engine_;
};

} // namespace hall

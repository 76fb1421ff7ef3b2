// Mole_Pause: the pause before a mole first rises, as the game draws it. The
// game keeps one generator for the whole run, starting at 0 and drawing once
// for every mole it raises, in the order the moles come; a game server that
// keeps the same generator per game knows, for each mole it raises, how long
// that game will hide it. One implementation for both, so they cannot drift.
#pragma once

#include <cstdint>

// The range of the pause, in seconds.
constexpr float MOLE_PAUSE_LOW = 0.0f;
constexpr float MOLE_PAUSE_HIGH = 3.0f;

struct Mole_Pause
{
    std::uint32_t state = 0;

    // A float in [low, high): the state steps as a linear congruential
    // generator and its upper 16 bits scale the range.
    float next(float low, float high)
    {
        state = state * 214013u + 2531011u;
        const std::uint32_t r = state >> 16;
        const double scaled = static_cast<double>(r) * 65537.0 / 4294967296.0;
        return static_cast<float>(static_cast<double>(low) + scaled * (static_cast<double>(high) - low));
    }

    // The next mole's pause in whole milliseconds, rounded down.
    std::uint32_t next_ms() { return static_cast<std::uint32_t>(next(MOLE_PAUSE_LOW, MOLE_PAUSE_HIGH) * 1000.0f); }
};

// Game_Random: the game's own random generator, used only for the pause
// before a mole first rises. One process-wide 32-bit state that starts at 0
// and is never reseeded, so every run sees the same sequence of pauses
// (the standard library's rand(), which the weather uses, is seeded at
// start-up instead).
#pragma once

#include <cstdint>

// A float in [low, high): the state steps as a linear congruential
// generator and its upper 16 bits scale the range.
float random_range(float low, float high);

// The current state, for tests that want to predict the next value.
std::uint32_t random_state();

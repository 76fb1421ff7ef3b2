// Game_Random: the game's own random generator, used only for the pause before
// a mole first rises.
#include "core/Game_Random.h"

namespace {

// Process-wide by design: the sequence must not depend on who draws first.
std::uint32_t state = 0;

} // namespace

float random_range(float low, float high)
{
    state = state * 214013u + 2531011u;
    const std::uint32_t r = state >> 16;
    const double scaled = static_cast<double>(r) * 65537.0 / 4294967296.0;
    return static_cast<float>(static_cast<double>(low) + scaled * (static_cast<double>(high) - low));
}

std::uint32_t random_state()
{
    return state;
}

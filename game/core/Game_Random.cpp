// Game_Random: the game's own random generator, used only for the pause before
// a mole first rises.
#include "core/Game_Random.h"

#include "Mole_Pause.h"

namespace {

// Process-wide by design: the sequence must not depend on who draws first.
Mole_Pause generator;

} // namespace

float random_range(float low, float high)
{
    return generator.next(low, high);
}

std::uint32_t random_state()
{
    return generator.state;
}

// Game_Clock: the game's millisecond clock, started when it is created.
#include "core/Game_Clock.h"

#include "KiveTimer.h"

Game_Clock::Game_Clock() : start_ms_(kive::uptime_ms()) {}

std::uint32_t Game_Clock::elapsed_ms() const
{
    return kive::uptime_ms() - start_ms_;
}

// Game_Clock: the game's millisecond clock, started when it is created; the
// event queue's dispatch and the game's timings are measured against it.
#pragma once

#include "KiveSingleton.h"

#include <cstdint>

class Game_Clock : public kive::Singleton<Game_Clock> {
public:
    Game_Clock();

    // System tick count (milliseconds of uptime) at creation.
    std::uint32_t start_ms() const { return start_ms_; }
    // Milliseconds since creation, wrapping with the tick counter.
    std::uint32_t elapsed_ms() const;

private:
    std::uint32_t start_ms_;
};

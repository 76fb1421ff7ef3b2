// Bot_Player: a computer player on one chair. It sees what the table sends
// its chair, and what a game would show: each mole after the game's own
// pause (the same generator, kept in step), then strikes it after a
// human-like reaction (missing some),
// picks a hammer now and then, plays the thunder when its rage is full and
// finishes act transitions like a client would.
#pragma once

#include <cstdint>

#include "CMD_Game.h"
#include "GlobalField.h"
#include "Mole_Pause.h"
#include "server/Table_Random.h"

namespace hall {

class Game_Table;

class Bot_Player
{
public:
    Bot_Player(int chair, std::uint32_t seed);

    int chair() const { return chair_; }
    void set_active(bool on) { active_ = on; }
    bool active() const { return active_; }

    // A message the table sent this bot's chair.
    void receive(WORD main, WORD sub, const void* data, WORD size, std::uint64_t now);
    // Plays whatever is due.
    void tick(Game_Table& table, std::uint64_t now);

private:
    struct Hole
    {
        bool up = false;
        std::uint64_t shows_at = 0;  // when a game would show it
        std::uint64_t strike_at = 0; // 0: no strike planned (a miss)
    };

    int chair_;
    bool active_ = true;
    Table_Random rng_;
    Hole holes_[MAX_HOLE];
    Mole_Pause pause_;
    std::int32_t rage_ = 0;
    std::uint32_t gold_ = 0;
    std::uint8_t level_ = 0;
    std::uint64_t thunder_at_ = 0;
    std::uint64_t act_end_at_ = 0;
    std::uint64_t next_level_change_ = 0;
};

} // namespace hall

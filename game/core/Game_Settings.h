// Game_Settings: the gold cost of a strike with each hammer level and the
// thresholds by which rewards are graded, read once at start-up from the
// game's settings file. Missing files or keys leave 0 in their entries; a
// negative hammer cost counts as 0 (rewards are graded by dividing by it).
#pragma once

#include "KiveSingleton.h"

#include <array>
#include <cstdint>
#include <string>

class Game_Settings : public kive::Singleton<Game_Settings> {
public:
    static constexpr int hammer_levels = 6;   // entries 0..5
    static constexpr int grade_values = 8;    // entries 6..13
    static constexpr int entry_count = hammer_levels + grade_values;

    Game_Settings();

    // Reads section "Game": "HammerLevelTable0..5" and "GoldDropTable0..7".
    // Always succeeds; what cannot be read stays 0.
    void read_file(const std::string& path);

    // Cost of one strike with a hammer level (0..5); 0 outside that range.
    std::int32_t hammer_cost(int level) const;
    // Reward-grading value by number (0..7); 0 outside that range.
    std::int32_t grade_value(int number) const;
    // The raw table, entries 0..13; 0 outside.
    std::int32_t entry(int index) const;

private:
    std::array<std::int32_t, entry_count> table_{};
};

// The game's settings file.
inline constexpr const char* GAME_SETTINGS_FILE = "./thumpit/Config/ConfigInfo.ini";

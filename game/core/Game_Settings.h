// Game_Settings: the gold cost of a strike with each hammer level and the
// thresholds by which rewards are graded, read once at start-up from the
// game's settings file. Missing files or keys leave 0 in their entries; a
// negative hammer cost counts as 0 (rewards are graded by dividing by it).
// It also saves the user's sound settings into the engine configuration
// file, writing only what this game changed, so that two games sharing the
// file lose neither one's changes.
#pragma once

#include "KiveSingleton.h"

#include <array>
#include <cstdint>
#include <string>

// The user's sound settings as the engine configuration file keeps them.
struct Sound_Settings {
    bool sound_on = false;
    bool music_on = false;
    float sound_volume = 1.0f;
    float music_volume = 1.0f;
};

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

    // Stores in the engine configuration file the sound settings that
    // differ between `as_read` (what this game read from it at start) and
    // `now`: under the file's lock, over a fresh read of the file, so what
    // another game saved in the meantime stays; keys this game did not
    // change are left as the file has them. Nothing changed: the file is
    // not touched. False, with the reason, when the file cannot be written.
    static bool save_sound_settings(const std::string& config_file, const Sound_Settings& as_read,
                                    const Sound_Settings& now, std::string* error = nullptr);

private:
    std::array<std::int32_t, entry_count> table_{};
};

// Moles of kinds below MOLE_TWO_POINT_KIND have one hit point, the others
// two, and a strike with any hammer takes HAMMER_DAMAGE of them: so many
// strikes finish a mole of a kind.
inline constexpr std::uint32_t MOLE_TWO_POINT_KIND = 3;
inline constexpr std::int32_t HAMMER_DAMAGE = 1;
inline constexpr std::int32_t mole_hit_points(std::uint32_t kind) { return kind < MOLE_TWO_POINT_KIND ? 1 : 2; }
inline constexpr std::int32_t strikes_for(std::uint32_t kind)
{
    return (mole_hit_points(kind) + HAMMER_DAMAGE - 1) / HAMMER_DAMAGE;
}

// The game's settings file.
inline constexpr const char* GAME_SETTINGS_FILE = "./thumpit/Config/ConfigInfo.ini";

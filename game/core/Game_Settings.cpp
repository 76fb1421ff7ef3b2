// Game_Settings: the gold cost of a strike with each hammer level and the
// thresholds by which rewards are graded, read once at start-up from the game's
// settings file.
#include "core/Game_Settings.h"

#include "core/Game_Logger.h"
#include "core/Settings_Lock.h"

#include "KiveFileRead.h"
#include "KiveIni.h"
#include "Platform/KiveProfile.h"

#include <cstdio>

namespace {

std::string key(const char* format, int n)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), format, n);
    return buf;
}

} // namespace

Game_Settings::Game_Settings() = default;

void Game_Settings::read_file(const std::string& path)
{
    table_.fill(0);
    // A file in the way that is no settings file (a pipe, a device, far too
    // large) reads as missing; the player is told which and why.
    std::string bytes;
    const kive_utility::File_Read_Status status = kive_utility::read_text_file(path, bytes);
    if (!status.ok() && status.result != kive_utility::File_Read_Result::cannot_open) {
        const std::string text = "settings not read, every cost is 0: " + kive_utility::file_read_message(path, status);
        std::fprintf(stderr, "thumpit: %s\n", text.c_str());
        if (Game_Logger* log = Game_Logger::singleton())
            log->WriteErrorLogger("%s", text.c_str());
        return;
    }
    const char* file = path.c_str();
    for (int i = 0; i < hammer_levels; ++i)
        table_[i] = kive::platform::get_private_profile_int("Game", key("HammerLevelTable%d", i).c_str(), 0, file);
    for (int i = 0; i < grade_values; ++i)
        table_[hammer_levels + i] =
            kive::platform::get_private_profile_int("Game", key("GoldDropTable%d", i).c_str(), 0, file);
    // A negative cost is a damaged file: rewards are graded by dividing by the
    // cost, so it counts as 0 (free hammer, no grading) like a missing key.
    for (int i = 0; i < hammer_levels; ++i)
        if (table_[i] < 0)
            table_[i] = 0;
}

std::int32_t Game_Settings::entry(int index) const
{
    return index >= 0 && index < entry_count ? table_[index] : 0;
}

std::int32_t Game_Settings::hammer_cost(int level) const
{
    return level >= 0 && level < hammer_levels ? table_[level] : 0;
}

std::int32_t Game_Settings::grade_value(int number) const
{
    return number >= 0 && number < grade_values ? table_[hammer_levels + number] : 0;
}

bool Game_Settings::save_sound_settings(const std::string& config_file, const Sound_Settings& as_read,
                                        const Sound_Settings& now, std::string* error)
{
    const bool sound_on = now.sound_on != as_read.sound_on;
    const bool music_on = now.music_on != as_read.music_on;
    const bool sound_volume = now.sound_volume != as_read.sound_volume;
    const bool music_volume = now.music_volume != as_read.music_volume;
    if (!sound_on && !music_on && !sound_volume && !music_volume)
        return true;

    // Without the lock (a folder that refuses the lock file, a game that
    // holds it far too long) the settings are still saved: losing this
    // game's change for certain is worse than a rare race.
    const Settings_Lock lock(config_file);
    kive::Ini ini(config_file);
    if (sound_volume)
        ini.write_float("Sound", "Value", now.sound_volume);
    if (music_volume)
        ini.write_float("Music", "Value", now.music_volume);
    if (sound_on)
        ini.write_bool("Sound", "Enable", now.sound_on);
    if (music_on)
        ini.write_bool("Music", "Enable", now.music_on);
    std::string reason;
    if (ini.save_file(config_file, &reason)) {
        if (!lock.locked() && error)
            *error = "saved without the lock: " + lock.error();
        return true;
    }
    if (error)
        *error = reason;
    return false;
}

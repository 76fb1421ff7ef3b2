// Game_Settings: the gold cost of a strike with each hammer level and the
// thresholds by which rewards are graded, read once at start-up from the game's
// settings file.
#include "core/Game_Settings.h"

#include "core/Game_Logger.h"
#include "KiveFileRead.h"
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

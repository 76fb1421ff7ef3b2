// Game_Data_Check: the start-up check of the data folder and the report of
// a game that cannot start.
#include "app/Game_Data_Check.h"

#include "core/Game_Files.h"
#include "core/Game_Logger.h"
#include "scene/Scene_Map.h"
#include "CMD_Game.h"
#include "ui/UI_Handler.h"

#include "KiveIni.h"
#include "Platform/KiveMessageBox.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows symbolic links, since stat does, so a link to a regular file passes while a directory of
// the same name fails.
bool is_file(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A value that reads as a whole number, with nothing else but blanks.
bool whole_number(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno only when it fails, so a leftover ERANGE from an earlier call would
    // otherwise reject a good number.
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // ERANGE catches what overflows long; the INT_MIN and INT_MAX tests catch what fits a 64-bit
    // long but not an int.
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

std::vector<std::string> missing_game_data()
{
    static const char* const needed[] = {GAME_CONFIG_FILE, COMMON_PACK_LIST, GAME_PACK_LIST, UI_MAIN_FILE,
                                         SCENE_MAP_FILE};
    std::vector<std::string> missing;
    for (const char* path : needed)
        if (!is_file(path))
            missing.push_back(path);
    return missing;
}

// Stops at the first problem found, so the text names one key even when several are bad.
std::string scene_map_problem(const std::string& path)
{
    const kive::Ini ini(path);
    if (!ini.read_error().empty())
        return ini.read_error();
    // A missing key reads as an empty text, which whole_number refuses, so an absent count and a
    // malformed one end in the same message.
    const std::string count_text = ini.read_string("System", "count", "");
    int count = 0;
    if (!whole_number(count_text, count) || count < 1)
        return path + " names no scenery act ([System] count=\"" + count_text.substr(0, 32) +
               "\"): the table has nowhere to put its holes";
    // Acts beyond MAX_ACT are not checked; a larger count is not an error here.
    if (count > MAX_ACT)
        count = MAX_ACT;
    for (int act = 0; act < count; ++act) {
        const std::string section = "act" + std::to_string(act);
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            for (const char* axis : {"MolePosX", "MolePosY"}) {
                // The hole number is appended to the axis name, so the first pair looked up is
                // MolePosX0 and MolePosY0 in section act0.
                const std::string key = axis + std::to_string(hole);
                int value = 0;
                if (!whole_number(ini.read_string(section, key, ""), value))
                    return path + ": [" + section + "] " + key +
                           " is missing or not a number: the act cannot place its nine holes";
            }
        }
    }
    return std::string();
}

std::string missing_data_text(const std::vector<std::string>& missing)
{
    char folder[4096];
    // getcwd returns null when it fails, for example when the path does not fit the buffer; the
    // text then shows "?" as the folder.
    const std::string here = ::getcwd(folder, sizeof folder) ? folder : "?";
    std::string text = "The game's data was not found in " + here + " (missing:";
    for (const std::string& path : missing)
        text += " " + path;
    text += "). Start thumpit from the folder that holds its thumpit/ data folder.";
    return text;
}

void report_fatal_start(const std::string& text)
{
    std::fprintf(stderr, "thumpit: %s\n", text.c_str());
    std::fflush(stderr);
    // The text goes through "%s" because it can hold paths and file contents, where a percent sign
    // would be read as a format.
    if (Game_Logger* log = Game_Logger::singleton())
        log->WriteErrorLogger("%s", text.c_str());
    // Without a display the platform writes the text to the log instead.
    kive::platform::show_message_box(text.c_str(), "thumpit");
}

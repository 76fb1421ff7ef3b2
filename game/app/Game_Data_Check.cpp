// Game_Data_Check: the start-up check of the data folder and the report of
// a game that cannot start.
#include "app/Game_Data_Check.h"

#include "core/Game_Files.h"
#include "core/Game_Logger.h"
#include "scene/Scene_Map.h"
#include "ui/UI_Handler.h"

#include "Platform/KiveMessageBox.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_file(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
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

std::string missing_data_text(const std::vector<std::string>& missing)
{
    char folder[4096];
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
    if (Game_Logger* log = Game_Logger::singleton())
        log->WriteErrorLogger("%s", text.c_str());
    // Without a display the platform writes the text to the log instead.
    kive::platform::show_message_box(text.c_str(), "thumpit");
}

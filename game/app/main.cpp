// thumpit: the game program. Its arguments, joined by spaces, are the
// command line the hall channel looks for its room token in; the one switch
// of its own, --version, counts only as the sole argument, so no command
// line a hall passes changes meaning.
#include "ui/Event_Manager.h"
#include "app/Game_App.h"
#include "app/Game_Data_Check.h"
#include "core/Game_Clock.h"
#include "core/Game_Logger.h"
#include "KiveCheck.h"
#include "core/Game_Settings.h"
#include "scene/Scene_Map.h"
#include "KiveError.h"
#include "Platform/KiveCrashHandler.h"
#include "Platform/KiveQuitSignals.h"

#include "thumpit_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

std::string joined_arguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

// The low 32 bits of the processor's cycle counter (a high-resolution clock
// where there is none), read as a signed number.
std::int32_t cycle_counter_low()
{
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(__rdtsc()));
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ts.tv_nsec ^ (ts.tv_sec << 20)));
#endif
}

unsigned random_seed()
{
    const std::int64_t low = cycle_counter_low();
    const std::int64_t magnitude = low < 0 ? -low : low;
    return static_cast<unsigned>(magnitude + static_cast<std::int64_t>(std::time(nullptr)));
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything opens the log, which would empty it.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("thumpit %s\n", THUMPIT_VERSION_TEXT);
        return 0;
    }
    kive::platform::install_crash_handler();
    kive::platform::install_quit_signals();
    try {
        std::srand(random_seed());
        Game_Logger logger(GAME_LOG_FILE);
        // A log sent in with a report says which build wrote it.
        logger.WriteDebugLogger("thumpit %s", THUMPIT_VERSION_TEXT);
        const std::vector<std::string> missing = missing_game_data();
        if (!missing.empty()) {
            report_fatal_start(missing_data_text(missing));
            return GAME_EXIT_NO_DATA;
        }
        const std::string scene_map = scene_map_problem(SCENE_MAP_FILE);
        if (!scene_map.empty()) {
            report_fatal_start(scene_map);
            return GAME_EXIT_NO_DATA;
        }
        // Malformed hall packets and refused files leave a trace in the log.
        kive::set_check_report_handler(&log_check_report);
        Game_Settings settings;
        settings.read_file(GAME_SETTINGS_FILE);
        Game_Clock clock;
        Event_Manager events;
        if (!events.initialise())
            logger.WriteErrorLogger("event_manager initialise failed!");
        auto app = std::make_unique<Game_App>("Bonk", "./thumpit/Config/Kive.cfg", joined_arguments(argc, argv));
        app->run();
        // A table without the resources it needs is no game: the window
        // goes, then the player is told which file failed.
        const std::string failure = app->load_failure();
        app.reset();
        kive::set_check_report_handler(nullptr);
        if (!failure.empty()) {
            report_fatal_start("the game cannot start: " + failure);
            return GAME_EXIT_NO_DATA;
        }
    } catch (const kive::base_error& e) {
        append_error_record(GAME_LOG_FILE, e);
        // A fatal error is not a success: the hall logs the status.
        std::fprintf(stderr, "thumpit: %s\n", e.what());
        return GAME_EXIT_ERROR;
    }
    return 0;
}

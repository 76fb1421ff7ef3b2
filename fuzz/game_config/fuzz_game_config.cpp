// The game's two configuration files from arbitrary bytes: the settings table
// and the scene map must read without faults, keep their table bounds and
// give zero outside them.
#include "core/Game_Settings.h"
#include "scene/Scene_Map.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& scratch_file()
{
    static const std::string path = "/tmp/fuzz_game_config_" + std::to_string(::getpid()) + ".ini";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string& path = scratch_file();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    static Game_Settings settings;
    settings.read_file(path);
    for (int level = 0; level < Game_Settings::hammer_levels; ++level)
        if (settings.hammer_cost(level) < 0)
            std::abort();
    if (settings.hammer_cost(Game_Settings::hammer_levels) != 0 || settings.entry(-1) != 0)
        std::abort();

    Scene_Map map;
    map.read_file(path);
    if (map.act_count() < 0 || map.act_count() > MAX_ACT)
        std::abort();
    if (map.mole_position(MAX_ACT, 0).x != 0.0f || map.hole_down_position(0, MAX_HOLE).y != 0.0f)
        std::abort();
    for (int act = map.act_count(); act < MAX_ACT; ++act)
        if (map.mole_position(act, 0).x != 0.0f || !map.back_image(act).empty())
            std::abort();
    std::remove(path.c_str());
    return 0;
}

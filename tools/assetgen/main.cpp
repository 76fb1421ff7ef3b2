// assetgen: writes the game's pictures, sounds and music into the data tree.
//   assetgen gfx   <out thumpit dir> <data dir>
//   assetgen sound <out thumpit dir> <data dir>
//   assetgen music <out thumpit dir> <data dir> <track name>
//   assetgen icons <out icon theme dir> <icon name>
#include "Art.h"
#include "Audio.h"

#include <cairo.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 4) {
        std::fprintf(stderr, "usage: assetgen gfx|sound|music|icons <out dir> <data dir>|<icon name> [track]\n");
        return 2;
    }
    std::string job = argv[1];
    fs::path out = argv[2], data = argv[3];
    try {
        if (job == "gfx") {
            auto acts = assetgen::read_scene_map(data / "Scene" / "scenemap0.ini");
            fs::create_directories(out / "gfx");
            fs::create_directories(out / "font");
            assetgen::make_moles(out / "gfx");
            assetgen::make_holes(out / "gfx", acts);
            assetgen::make_hammers(out / "gfx");
            assetgen::make_scenery(out / "gfx", acts);
            assetgen::make_effects(out / "gfx");
            assetgen::make_ui(out / "gfx");
            assetgen::make_lobby(out / "gfx");
            assetgen::make_lobby_replays(out / "gfx");
            assetgen::make_fonts(out / "font");
            cairo_debug_reset_static_data();
        } else if (job == "sound") {
            fs::create_directories(out / "sound");
            assetgen::make_sounds(out / "sound");
        } else if (job == "icons") {
            assetgen::make_icons(out, argv[3]);
            cairo_debug_reset_static_data();
        } else if (job == "music" && argc >= 5) {
            fs::create_directories(out / "music");
            assetgen::make_music(out / "music", argv[4]);
        } else {
            std::fprintf(stderr, "assetgen: unknown job %s\n", job.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen %s: %s\n", job.c_str(), e.what());
        return 1;
    }
    return 0;
}

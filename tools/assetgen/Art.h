// The picture families of the game, each written as sheets (PNG + ".sprite")
// or image fonts (PNG + ".font") into the data tree.
#pragma once

#include "SceneMap.h"

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

namespace fs = std::filesystem;
using Acts = std::vector<std::vector<Hole>>;

void make_moles(const fs::path& gfx);
void make_holes(const fs::path& gfx, const Acts& acts);
void make_hammers(const fs::path& gfx);
void make_scenery(const fs::path& gfx, const Acts& acts);
void make_effects(const fs::path& gfx);
void make_ui(const fs::path& gfx);
void make_lobby(const fs::path& gfx);
void make_lobby_replays(const fs::path& gfx);
void make_fonts(const fs::path& font_dir);
// The desktop icon at every hicolor size, as <theme>/<N>x<N>/apps/<name>.png
// and <theme>/scalable/apps/<name>.svg.
void make_icons(const fs::path& theme_dir, const std::string& icon_name);

// Mole and hammer pictures are reused as icons by other sheets.
constexpr int mole_w = 100, mole_h = 116;
enum class Mole_Face { rest, blink, look_left, look_right, struck, knocked_out };
void draw_mole(cairo_t* cr, int kind, Mole_Face face);
constexpr int hammer_size = 128;
// level 0..5, or 6 for the thunder hammer; down = struck pose.
void draw_hammer(cairo_t* cr, int level, bool down);
// Paints act's scenery into a 1014 x 704 picture (no holes when bare).
void draw_scenery(cairo_t* cr, int act, const std::vector<Hole>& holes);

}  // namespace assetgen

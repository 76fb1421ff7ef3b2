// Reads the hole layout of every act from the scene map, so that the
// scenery pictures put their holes exactly where the game stands its moles.
#pragma once

#include <filesystem>
#include <vector>

namespace assetgen {

struct Hole {
    double x, y;  // centre of the hole's opening, scene coordinates (y up)
};

// One entry per act, nine holes each. Throws when the file is unusable.
std::vector<std::vector<Hole>> read_scene_map(const std::filesystem::path& file);

// The scene picture is shown with its bottom-left corner at (5, 5) and is
// 1014 x 704 pixels, so scene y maps to picture row 709 - y.
constexpr int scene_w = 1014;
constexpr int scene_h = 704;
inline double pic_x(double scene_x) { return scene_x - 5; }
inline double pic_y(double scene_y) { return 709 - scene_y; }

// Geometry shared by the scenery (hole openings), the hole fronts and the
// moles: the opening's radii and where the front sprite and the mole's
// bottom sit relative to the opening's centre.
constexpr double hole_rx = 62, hole_ry = 22;
constexpr double front_below = 22;  // HoleDownPos = centre - 22
constexpr double mole_below = 28;   // MolePos = centre - 28

}  // namespace assetgen

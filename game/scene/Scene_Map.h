// Scene_Map: where the nine holes of every scenery act lie on the screen, read
// from the scene map file. Points are read as integer pixels and kept as
// scene coordinates (origin bottom-left, y up). The tables hold 16 acts; a
// file that announces more is read up to the table size.
#pragma once

#include "CMD_Game.h"
#include "KiveTypes.h"

#include <string>

class Scene_Map {
public:
    Scene_Map();

    // Fills the tables from the file; returns true (a missing or damaged file
    // leaves count 0 and every point at (0, 0)).
    bool read_file(const std::string& path);
    void clear();

    // Number of acts read (0..16).
    int act_count() const { return count_; }

    // Out-of-range acts or holes give (0, 0) or an empty text.
    kive::Point mole_position(int act, int hole) const;
    kive::Point hole_up_position(int act, int hole) const;
    kive::Point hole_down_position(int act, int hole) const;
    const std::string& back_image(int act) const;
    const std::string& back_sound(int act) const;

    // What the act's picture lets fall when the dice choose snow: snow on
    // a winter picture (key Weather=snow), rain on a beach (Weather=rain),
    // and otherwise the dice roll again for rain or a clear sky.
    enum class Snow_Roll { roll_again, snow, rain };
    Snow_Roll snow_roll(int act) const;

private:
    static bool inside(int act, int hole) { return act >= 0 && act < MAX_ACT && hole >= 0 && hole < MAX_HOLE; }

    int count_ = 0;
    kive::Point mole_pos_[MAX_ACT][MAX_HOLE];
    kive::Point hole_up_pos_[MAX_ACT][MAX_HOLE];
    kive::Point hole_down_pos_[MAX_ACT][MAX_HOLE];
    std::string back_images_[MAX_ACT];
    std::string back_sounds_[MAX_ACT];
    Snow_Roll snow_rolls_[MAX_ACT];
};

// The scene map file (always act file number 0).
inline constexpr const char* SCENE_MAP_FILE = "./thumpit/Scene/scenemap0.ini";

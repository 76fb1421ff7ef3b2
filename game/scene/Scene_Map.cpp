// Scene_Map: where the nine holes of every scenery act lie on the screen, read
// from the scene map file.
#include "scene/Scene_Map.h"

#include "KiveIni.h"

#include <cstdio>

namespace {

// Loads a table of screen points, picture, sound and weather for each act from an ini file and
// answers lookups by act and hole. A read first resets the tables, then builds section and key
// names from the act and hole numbers. The getters check their indices against the table size
// rather than the count read, so an act the file did not fill gives the reset values.
std::string key(const char* format, int n)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), format, n);
    return buf;
}

// The text getters return references, so their fallback needs an object that outlives the call; a
// temporary would dangle.
const std::string empty_text;

} // namespace

Scene_Map::Scene_Map() { clear(); }

void Scene_Map::clear()
{
    count_ = 0;
    for (int act = 0; act < MAX_ACT; ++act) {
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            mole_pos_[act][hole] = kive::Point();
            hole_up_pos_[act][hole] = kive::Point();
            hole_down_pos_[act][hole] = kive::Point();
        }
        back_images_[act].clear();
        back_sounds_[act].clear();
        snow_rolls_[act] = Snow_Roll::roll_again;
    }
}

bool Scene_Map::read_file(const std::string& path)
{
    // Clearing first keeps acts of an earlier, longer file from showing through behind the new
    // ones.
    clear();
    kive::Ini ini(path);
    int count = ini.read_int("System", "count", 0);
    if (count < 0)
        count = 0;
    // The count bounds the writes below: with 16 acts in the tables, a file announcing 20 fills
    // acts 0 to 15.
    if (count > MAX_ACT)
        count = MAX_ACT;
    count_ = count;

    for (int act = 0; act < count_; ++act) {
        const std::string section = key("act%d", act);
        back_images_[act] = ini.read_string(section, "BackImage", "");
        back_sounds_[act] = ini.read_string(section, "BackSound", "");
        const std::string weather = ini.read_string(section, "Weather", "");
        // The match is exact and case-sensitive; a missing key or any other word falls to
        // roll_again.
        snow_rolls_[act] = weather == "snow" ? Snow_Roll::snow
                           : weather == "rain" ? Snow_Roll::rain
                                               : Snow_Roll::roll_again;
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            auto point = [&](const char* fx, const char* fy) {
                // Each coordinate has its own key, so for hole 3 a missing MolePosX3 zeroes x and
                // leaves y as read.
                return kive::Point(static_cast<float>(ini.read_int(section, key(fx, hole), 0)),
                                   static_cast<float>(ini.read_int(section, key(fy, hole), 0)));
            };
            mole_pos_[act][hole] = point("MolePosX%d", "MolePosY%d");
            hole_up_pos_[act][hole] = point("HoleUpPosX%d", "HoleUpPosY%d");
            hole_down_pos_[act][hole] = point("HoleDownPosX%d", "HoleDownPosY%d");
        }
    }
    return true;
}

kive::Point Scene_Map::mole_position(int act, int hole) const
{
    return inside(act, hole) ? mole_pos_[act][hole] : kive::Point();
}

kive::Point Scene_Map::hole_up_position(int act, int hole) const
{
    return inside(act, hole) ? hole_up_pos_[act][hole] : kive::Point();
}

kive::Point Scene_Map::hole_down_position(int act, int hole) const
{
    return inside(act, hole) ? hole_down_pos_[act][hole] : kive::Point();
}

const std::string& Scene_Map::back_image(int act) const
{
    // Hole 0 passes the hole check, so this tests the act alone.
    return inside(act, 0) ? back_images_[act] : empty_text;
}

Scene_Map::Snow_Roll Scene_Map::snow_roll(int act) const
{
    return inside(act, 0) ? snow_rolls_[act] : Snow_Roll::roll_again;
}

const std::string& Scene_Map::back_sound(int act) const
{
    return inside(act, 0) ? back_sounds_[act] : empty_text;
}

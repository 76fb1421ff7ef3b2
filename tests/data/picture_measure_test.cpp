// Measures the staged pictures against what the data says of them: the
// visible pixels of every mole icon and hammer icon, at the scales and places
// the seat panels use, end clear of the nickname label's box (a player's name
// is never covered); and the scene map's weather key of every act follows its
// scenery picture (snow on winter ground, rain on a beach).
#include <gtest/gtest.h>
#include <png.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Decoded RGBA rows of a PNG file.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    unsigned alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
};

bool read_png(const std::string& path, Image& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

struct Cell {
    std::string image;
    int x = 0, y = 0, w = 0, h = 0;
};

// The sprite definition of a name in one staged .sprite script.
bool find_cell(const std::string& script, const std::string& name, Cell& cell)
{
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(script.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement("Sprite"); e;
         e = e->NextSiblingElement("Sprite")) {
        const char* n = e->Attribute("Name");
        const char* rect = e->Attribute("ImageRect");
        if (!n || name != n || !rect)
            continue;
        float x, y, w, h;
        if (std::sscanf(rect, "%f,%f,%f,%f", &x, &y, &w, &h) != 4)
            return false;
        cell = {script.substr(0, script.rfind('/') + 1) + e->Attribute("Imagefile"), int(x), int(y), int(w), int(h)};
        return true;
    }
    return false;
}

// The lowest scene y of the visible pixels (alpha of 1/8 or more) of a cell
// drawn centred at centre_y with a scale; scene y grows upwards.
float visible_bottom(const Cell& cell, float centre_y, float scale)
{
    Image img;
    if (!read_png(cell.image, img))
        return -1e9f;
    int lowest = -1;
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x)
            if (img.alpha(cell.x + x, cell.y + y) >= 32)
                lowest = std::max(lowest, y);
    return centre_y + (cell.h / 2.0f - static_cast<float>(lowest + 1)) * scale;
}

// An attribute of a named font in a staged font script.
float font_value(const std::string& script, const char* font, const char* attribute)
{
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(script.c_str()) != tinyxml2::XML_SUCCESS)
        return 0.0f;
    for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement("Font"); e;
         e = e->NextSiblingElement("Font"))
        if (e->Attribute("Name", font))
            return e->FloatAttribute(attribute);
    return 0.0f;
}

// The panel's own numbers: the name label's centre line, the mole icon's
// and hammer icon's centres, and the scales the icons take.
constexpr float name_y = 624.0f;
constexpr float mole_icon_y = 664.0f;
constexpr float hammer_icon_y = 680.0f;
constexpr float mole_icon_scales[] = {0.5f, 0.6f, 0.7f};
constexpr float hammer_icon_scale = 0.3f;

TEST(Panel_Layout, IconsEndAboveTheNameLabel)
{
    const float font_h = font_value("thumpit/font/Fonts.font", "simsun1", "MaxHeight");
    ASSERT_GT(font_h, 0.0f);
    const float name_top = name_y + font_h / 2.0f;

    for (int kind = 0; kind < 6; ++kind) {
        Cell cell;
        const std::string name = "Mole" + std::to_string(kind) + "_10";
        ASSERT_TRUE(find_cell("thumpit/gfx/Moles.sprite", name, cell)) << name;
        for (float scale : mole_icon_scales)
            EXPECT_GE(visible_bottom(cell, mole_icon_y, scale), name_top) << name << " at scale " << scale;
    }
    for (int level = 0; level < 6; ++level) {
        Cell cell;
        const std::string name = "Hammer" + std::to_string(level) + "_0";
        ASSERT_TRUE(find_cell("thumpit/gfx/Hammers.sprite", name, cell)) << name;
        EXPECT_GE(visible_bottom(cell, hammer_icon_y, hammer_icon_scale), name_top) << name;
    }
    // The panel's reward number starts centred on the mole icon and rises.
    const float number_h = font_value("thumpit/font/MoleGoldNumber.font", "MoleGoldNumber", "Height");
    ASSERT_GT(number_h, 0.0f);
    EXPECT_GE(mole_icon_y - number_h / 2.0f, name_top) << "the reward number covers the name";
}

// The scene map's sections as key -> value maps.
std::map<std::string, std::map<std::string, std::string>> read_scene_map()
{
    std::ifstream in("thumpit/Scene/scenemap0.ini");
    std::map<std::string, std::map<std::string, std::string>> out;
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        const size_t eq = line.find('=');
        if (!section.empty() && eq != std::string::npos && line[0] != '#')
            out[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Shares of snow-white and of sand-coloured pixels on the ground (the lower
// two thirds) of a scenery picture.
void ground_shares(const Cell& cell, double& snow, double& sand)
{
    Image img;
    snow = sand = 0.0;
    if (!read_png(cell.image, img))
        return;
    long white = 0, sandy = 0, all = 0;
    for (int y = cell.h / 3; y < cell.h; ++y) {
        for (int x = 0; x < cell.w; ++x) {
            const unsigned char* p = &img.rgba[(static_cast<size_t>(cell.y + y) * img.w + cell.x + x) * 4];
            ++all;
            if (p[0] >= 210 && p[1] >= 215 && p[2] >= 225)
                ++white;
            else if (p[0] >= 200 && p[1] >= 150 && p[2] <= 175 && p[0] > p[2] + 50)
                ++sandy;
        }
    }
    snow = double(white) / double(all);
    sand = double(sandy) / double(all);
}

TEST(Scenery_Weather, EveryActsWeatherKeyFollowsItsPicture)
{
    const auto map = read_scene_map();
    const int count = std::atoi(map.at("System").at("count").c_str());
    ASSERT_EQ(count, 16);
    for (int act = 0; act < count; ++act) {
        const std::string section = "act" + std::to_string(act);
        SCOPED_TRACE(section);
        const auto& keys = map.at(section);
        const std::string back = keys.at("BackImage");
        Cell cell;
        bool found = false;
        for (int sheet = 0; sheet < 4 && !found; ++sheet)
            found = find_cell("thumpit/gfx/SceneBack_" + std::to_string(sheet) + ".sprite", back, cell);
        ASSERT_TRUE(found) << back;
        double snow = 0.0, sand = 0.0;
        ground_shares(cell, snow, sand);
        const std::string expect = snow > 0.04 ? "snow" : sand > 0.4 ? "rain" : "";
        const auto weather = keys.find("Weather");
        EXPECT_EQ(weather == keys.end() ? std::string() : weather->second, expect)
            << back << ": snow " << snow << ", sand " << sand;
    }
}

// The scenery fills the whole field: a pixel it leaves clear shows the black
// behind it (a strip at an edge where a shape stopped short of the side).
TEST(Scenery_Pictures, EveryActsPictureIsOpaqueToItsEdges)
{
    const auto map = read_scene_map();
    const int count = std::atoi(map.at("System").at("count").c_str());
    ASSERT_GT(count, 0);
    for (int act = 0; act < count; ++act) {
        const std::string back = map.at("act" + std::to_string(act)).at("BackImage");
        SCOPED_TRACE(back);
        Cell cell;
        bool found = false;
        for (int sheet = 0; sheet < 4 && !found; ++sheet)
            found = find_cell("thumpit/gfx/SceneBack_" + std::to_string(sheet) + ".sprite", back, cell);
        ASSERT_TRUE(found);
        Image img;
        ASSERT_TRUE(read_png(cell.image, img));
        ASSERT_LE(cell.x + cell.w, img.w);
        ASSERT_LE(cell.y + cell.h, img.h);
        int clear = 0, left = cell.w, right = -1, top = cell.h, bottom = -1;
        for (int y = 0; y < cell.h; ++y)
            for (int x = 0; x < cell.w; ++x)
                if (img.alpha(cell.x + x, cell.y + y) < 255) {
                    ++clear;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_EQ(clear, 0) << "not opaque within x " << left << ".." << right << ", y " << top << ".." << bottom;
    }
}

}  // namespace

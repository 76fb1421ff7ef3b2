// The staged data tree, checked without the engine: files, names, layout.
#include "data_tree.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <map>

using namespace data_tree;

namespace {

// These paths, like the ones inside the lists, are relative, so the tests must run from the
// directory that holds the staged thumpit folder.
const std::string common_res = "./thumpit/resload/Common.res";
const std::string game_res = "./thumpit/resload/Game.res";

// Fills a printf pattern holding one or two %d. With one, the second number is passed but ignored,
// as printf allows for surplus arguments: fmt("Mole%d_10", 3) gives "Mole3_10". Output beyond 127
// characters would be cut.
std::string fmt(const char* pattern, int a, int b = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Puts each entry on its own line, so a failed check on an empty list prints all the offenders at
// once.
std::string join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

// Reads "key=value" lines per section, as plain text.
std::map<std::string, std::map<std::string, std::string>> read_ini(const std::string& path)
{
    // Nothing is trimmed, so spaces around a key or value stay part of it. A repeated key keeps
    // its last value, keys before the first header go under the empty section name, and a file
    // that can't be opened gives an empty map.
    std::map<std::string, std::map<std::string, std::string>> ini;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // For "[act0]" the bracket is found at 5, so 4 characters are taken from position 1:
            // "act0".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != ';')
            ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return ini;
}

}  // namespace

TEST(Data_Tree, PackListsNameOnlyLoadableScripts)
{
    for (const std::string& list : {common_res, game_res}) {
        auto lines = pack_lines(list);
        // Without this check an empty list would pass, since the loop below would have nothing to
        // test.
        ASSERT_FALSE(lines.empty()) << list;
        for (const std::string& line : lines) {
            // Lines come untrimmed, so a stray carriage return or space would become part of the
            // file name.
            EXPECT_EQ(line.find('\r'), std::string::npos) << list;
            EXPECT_EQ(line.find(' '), std::string::npos) << "'" << line << "'";
            std::string ext = line.substr(line.find_last_of('.'));
            EXPECT_TRUE(ext == ".sprite" || ext == ".font" || ext == ".sound" || ext == ".music") << line;
            EXPECT_TRUE(file_exists(line)) << line;
        }
    }
}

TEST(Data_Tree, EveryReferencedFileExistsAndEveryNameIsUnique)
{
    Definitions d = read_definitions({common_res, game_res});
    EXPECT_TRUE(d.missing_files.empty()) << join(d.missing_files);
    EXPECT_TRUE(d.errors.empty()) << join(d.errors);
}

TEST(Data_Tree, CommonListHoldsWhatStartUpNeeds)
{
    // Reads the common list alone: a name moved to Game.res fails here even though the tests that
    // read both lists still pass.
    Definitions d = read_definitions({common_res});
    for (const char* s : {"Loading", "Cursor"}) EXPECT_TRUE(d.sprites.count(s)) << s;
    for (const char* f : {"simsun1", "msyhbd2", "GoldInfo", "MoleGoldNumber"}) EXPECT_TRUE(d.fonts.count(f)) << f;
}

TEST(Data_Tree, EveryNameTheGameUsesIsDefined)
{
    Definitions d = read_definitions({common_res, game_res});
    std::vector<std::string> sprites = {"Loading", "Cursor", "HammerThor_0", "HammerThor_1", "Thunder", "Cloud",
                                        "WeatherRes", "InfoBack", "UserLight", "JoinIn"};
    std::vector<std::string> animations = {"StarYellow", "StarRed", "CoinSilver", "CoinGold", "PropHammerEffect5"};
    for (int kind = 0; kind < 6; ++kind) {
        for (const char* p : {"Mole%d_0", "Mole%d_10", "Mole%d_9"}) sprites.push_back(fmt(p, kind));
        animations.push_back(fmt("Mole%d", kind));
        sprites.push_back(fmt("Hammer%d_0", kind));
        sprites.push_back(fmt("Hammer%d_1", kind));
    }
    for (int act = 0; act < 16; ++act) {  // every act the scene map holds
        // The sprite has an underscore before the act number, while the music checked at the end
        // of this test ("SceneBack0") has none.
        sprites.push_back(fmt("SceneBack_%d", act));
        sprites.push_back(fmt("MiniMap%d", act));
        // Nine hole fronts for each of 16 acts make 144 names, from HoleBunker0_0 to
        // HoleBunker15_8.
        for (int hole = 0; hole < 9; ++hole) sprites.push_back(fmt("HoleBunker%d_%d", act, hole));
    }
    for (int w = 0; w < 3; ++w) sprites.push_back(fmt("Weath%d", w));
    for (const auto& s : sprites) EXPECT_TRUE(d.sprites.count(s)) << "sprite " << s;
    for (const auto& a : animations) EXPECT_TRUE(d.animations.count(a)) << "animation " << a;
    for (const char* s : {"HitMice", "NoHitMice", "UseGodHam", "WaveEnter", "ScorePerfect", "ScoreExcellent",
                          "ScoreNormal"})
        EXPECT_TRUE(d.sounds.count(s)) << "sound " << s;
    for (const char* m : {"Rain", "Snow"}) EXPECT_TRUE(d.music.count(m)) << "music " << m;
    for (int act = 0; act < 16; ++act) EXPECT_TRUE(d.music.count(fmt("SceneBack%d", act))) << "music " << act;
}

TEST(Data_Tree, AnimationFramesShareTheirSpriteSize)
{
    // A key frame switches the sprite's resource, which resets its size; frames
    // of different sizes would make a rising mole jump.
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile("thumpit/gfx/Moles.sprite"), tinyxml2::XML_SUCCESS);
    std::map<std::string, std::pair<int, int>> size;
    for (auto* e = doc.RootElement()->FirstChildElement("Sprite"); e; e = e->NextSiblingElement("Sprite")) {
        int x, y, w, h;
        // ImageRect holds x, y, width and height. Only the last two are kept, because frames may
        // lie anywhere on the sheet.
        ASSERT_EQ(std::sscanf(e->Attribute("ImageRect"), "%d,%d,%d,%d", &x, &y, &w, &h), 4);
        size[e->Attribute("Name")] = {w, h};
    }
    for (int kind = 0; kind < 6; ++kind)
        for (const char* p : {"Mole%d_10", "Mole%d_9", "Mole%d_1"})
            EXPECT_EQ(size[fmt(p, kind)], size[fmt("Mole%d_0", kind)]) << fmt(p, kind);
}

TEST(Data_Tree, WeatherSheetCarriesTheTextureNameTheGameLooksUp)
{
    Definitions d = read_definitions({game_res});
    // The path is compared as text: the same file written with a leading "./" would fail, and
    // textures are looked up by this exact string.
    EXPECT_EQ(d.sprite_image["WeatherRes"], "thumpit/gfx/Weather.png");
    int w = 0, h = 0;
    ASSERT_TRUE(png_size("thumpit/gfx/Weather.png", w, h));
    EXPECT_GE(w, 100);  // 10 columns of 10 pixels
    EXPECT_GE(h, 30);   // snow rows 0 and 1, rain row 2
}

TEST(Data_Tree, TexturesArePowerOfTwoAndModest)
{
    Definitions d = read_definitions({common_res, game_res});
    // Many sprites can share one sheet; the set measures each picture once.
    std::set<std::string> images;
    for (const auto& [name, image] : d.sprite_image) images.insert(image);
    // The sprite map covers sprite scripts only, so the pictures of the two bitmap fonts are added
    // by hand.
    images.insert("thumpit/font/GoldInfo.png");
    images.insert("thumpit/font/MoleGoldNumber.png");
    for (const auto& image : images) {
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(image, w, h)) << image;
        // A power of two has a single set bit, which subtracting one clears: 1024 & 1023 is 0,
        // while 768 & 767 leaves 512.
        EXPECT_EQ(w & (w - 1), 0) << image << " width " << w;
        EXPECT_EQ(h & (h - 1), 0) << image << " height " << h;
        EXPECT_LE(w, 1024) << image;
        EXPECT_LE(h, 1024) << image;
    }
}

TEST(Data_Tree, MainUiHoldsEveryWidgetTheGameUses)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile("thumpit/UI/Main.ui"), tinyxml2::XML_SUCCESS);
    std::map<std::string, std::string> kind;
    std::vector<std::string> errors;
    Definitions d = read_definitions({common_res, game_res});
    // Goes through an element's siblings in a loop and its children by recursion; it is a
    // std::function so that the lambda can call itself. It records each widget's tag under its
    // name and gathers every problem, so one run reports them all.
    std::function<void(const tinyxml2::XMLElement*)> walk = [&](const tinyxml2::XMLElement* e) {
        for (; e; e = e->NextSiblingElement()) {
            std::string name = e->Attribute("Name") ? e->Attribute("Name") : "";
            // emplace keeps the first entry and reports a repeat. Names must be unique across the
            // whole file, which is why children carry a parent prefix, as in "SettingWin/OkBtn".
            // Elements without a name share the empty one, so a second of them counts as a
            // duplicate.
            if (!kind.emplace(name, e->Name()).second) errors.push_back("duplicate widget " + name);
            for (const char* a : {"BkImage", "NormalImage", "OverImage", "PushImage", "DisabledImage", "TrackImage",
                                  "StepImage", "ThumbImage", "CheckedImage", "UncheckedImage"})
                if (const char* v = e->Attribute(a); v && *v && !d.sprites.count(v))
                    errors.push_back(name + " " + a + " names no sprite: " + v);
            if (const char* f = e->Attribute("Font"); f && *f && !d.fonts.count(f))
                errors.push_back(name + " names no font: " + f);
            walk(e->FirstChildElement());
        }
    };
    walk(doc.RootElement());
    EXPECT_TRUE(errors.empty()) << join(errors);
    EXPECT_STREQ(doc.RootElement()->Attribute("Name"), "MainFrame");

    // Each name is paired with the tag it must have. Spellings such as "SytemInfo" and
    // "MapChagerBtn" are lookup keys: changing one means changing Main.ui and the list in the
    // engine load test too.
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"MainFrame", "Window"}, {"Caption", "Static"}, {"LeaderboardBtn", "Button"}, {"SigninGiftBtn", "Button"},
        {"OnlineGiftBtn", "Button"}, {"RechargeGiftBtn", "Button"}, {"LoginWin/SigninBtn", "Button"},
        {"CloseBtn", "Button"}, {"MaxBtn", "Button"}, {"MinBtn", "Button"}, {"ToolBar", "Window"},
        {"SettingBtn", "Button"}, {"SettingWin", "Window"}, {"SettingWin/OkBtn", "Button"},
        {"SettingWin/CloseBtn", "Button"}, {"SettingWin/BackMusicCheck", "Checkbox"},
        {"SettingWin/GameSoundCheck", "Checkbox"}, {"SettingWin/BackMusicSlider", "Slider"},
        {"SettingWin/GameSoundSlider", "Slider"}, {"SettingWin/BackMusicLeftBtn", "Button"},
        {"SettingWin/BackMusicRightBtn", "Button"}, {"SettingWin/GameSoundLeftBtn", "Button"},
        {"SettingWin/GameSoundRightBtn", "Button"}, {"AutoPlayBtn", "Button"}, {"SytemInfo", "Window"},
        {"SytemInfo/Info", "Static"}, {"SytemInfo/OkBtn", "Button"}, {"SytemInfoNoButton", "Window"},
        {"GameNetClose", "Window"}, {"GameNetClose/Info", "Static"}, {"GameNetClose/OkBtn", "Button"},
        {"LackGoldWin", "Window"}, {"LackGoldWin/Text", "Static"}, {"LackGoldWin/OkBtn", "Button"},
        {"LackGoldWin/RechargeBtn", "Button"}, {"ExpWin", "Window"}, {"ExpWin/Progress", "Progress"},
        {"InfoWin", "Window"}, {"MapChagerBtn", "Button"}, {"MiniMapWin", "Window"},
        {"MiniMapWin/MapName", "Static"}, {"MiniMapWin/MiniMap", "Window"}, {"MiniMapWin/WeatherImage", "Window"},
        {"GmWin/CommondText", "Static"}, {"CharHeadWin/CharName", "Static"}, {"BonusText", "Static"},
        {"Tip2", "Window"}};
    for (const auto& [name, k] : wanted) {
        ASSERT_TRUE(kind.count(name)) << name;
        EXPECT_EQ(kind[name], k) << name;
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(kind[fmt("ToolBar/HammerBtn%d", i)], "Button") << i;
}

TEST(Data_Tree, SceneMapPlacesNineHolesInEveryActWithItsPictures)
{
    auto ini = read_ini("thumpit/Scene/scenemap0.ini");
    // A missing count reads as an empty string, on which stoi throws and so fails the test.
    int count = std::stoi(ini["System"]["count"]);
    ASSERT_GE(count, 4);
    ASSERT_LE(count, 16);
    Definitions d = read_definitions({game_res});
    for (int act = 0; act < count; ++act) {
        // Sections are numbered from zero, so a count of 16 needs act0 to act15.
        auto& s = ini[fmt("act%d", act)];
        EXPECT_TRUE(d.sprites.count(s["BackImage"])) << act;
        EXPECT_TRUE(d.music.count(s["BackSound"])) << act;
        for (int h = 0; h < 9; ++h)
            for (const char* k : {"MolePos", "HoleUpPos", "HoleDownPos"}) {
                // Builds keys such as "MolePosX0"; nine holes with three points each make 54
                // numbers per act.
                int x = std::stoi(s[std::string(k) + "X" + std::to_string(h)]);
                int y = std::stoi(s[std::string(k) + "Y" + std::to_string(h)]);
                // The limits are exclusive and keep each point more than 60 pixels from both sides
                // of the 1024 wide window.
                EXPECT_TRUE(x > 60 && x < 964 && y > 80 && y < 600) << act << " " << k << h;
            }
    }
}

TEST(Data_Tree, SettingsHaveRisingHammerCostsAndOrderedGrading)
{
    auto ini = read_ini("thumpit/Config/ConfigInfo.ini");
    // Starting from zero makes the first cost positive; after that each must exceed the one
    // before, so equal neighbours fail.
    int prev = 0;
    for (int i = 0; i < 6; ++i) {
        int cost = std::stoi(ini["Game"][fmt("HammerLevelTable%d", i)]);
        EXPECT_GT(cost, prev) << i;
        prev = cost;
    }
    int low = std::stoi(ini["Game"]["GoldDropTable4"]), high = std::stoi(ini["Game"]["GoldDropTable6"]);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low);
}

TEST(Data_Tree, EngineConfigurationStartsTheGameWindowWithSound)
{
    auto ini = read_ini("thumpit/Config/Kive.cfg");
    // Values are compared as text, so "40 " or "040" would fail.
    EXPECT_EQ(ini["Root"]["Fps"], "40");
    EXPECT_EQ(ini["Render"]["Width"], "1024");
    EXPECT_EQ(ini["Render"]["Height"], "768");
    EXPECT_EQ(ini["Sound"]["Enable"], "1");
    EXPECT_EQ(ini["Music"]["Enable"], "1");
    float l, t, r, b;
    // Stops the test unless all four numbers were read, since the checks below would otherwise use
    // unset variables.
    ASSERT_EQ(std::sscanf(ini["Render"]["Caption"].c_str(), "%f,%f,%f,%f", &l, &t, &r, &b), 4);
    EXPECT_EQ(t, 0);
    EXPECT_LE(b, 30);  // the title bar of Main.ui
    EXPECT_GT(r, l);
}

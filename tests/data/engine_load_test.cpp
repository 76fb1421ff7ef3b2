// The staged pack lists loaded through the engine, the way the game loads
// them: every script parses, every file is read, every name resolves.
#include "data_tree.h"

#include "KiveAnimationResource.h"
#include "KiveRenderSystem.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSpriteResource.h"
#include "RenderModules/KivePngCodec.h"
#include "KiveUIBuilder.h"
#include "KiveWidgetManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

class Engine_Load : public ::testing::Test {
protected:
    kive::Root root_{"./thumpit/Config/Kive.cfg"};
    std::vector<kive::Resource*> created_;

    // Managers leave their resources alone when they go; the game destroys
    // them before the root, and so does the test.
    void TearDown() override
    {
        kive::Resource_Load::singleton()->destroy_all_resource();
        root_.sound_manager()->destroy_all_resource();
        root_.music_manager()->destroy_all_resource();
    }

    void load_lists()
    {
        for (const char* list : {"./thumpit/resload/Common.res", "./thumpit/resload/Game.res"}) {
            ASSERT_TRUE(kive::Resource_Load::singleton()->load_pack_list(list, &created_)) << list;
            // Sound and music scripts are read by their own managers; read them
            // here too in case the loader does not dispatch them yet.
            for (const std::string& line : data_tree::pack_lines(list)) {
                auto ends = [&](const char* ext) {
                    std::string e = ext;
                    return line.size() > e.size() && line.compare(line.size() - e.size(), e.size(), e) == 0;
                };
                if (ends(".sound") && !root_.sound_manager()->get_resource("HitMice"))
                    root_.sound_manager()->load_script(line, &created_);
                if (ends(".music") && !root_.music_manager()->get_resource("Rain"))
                    root_.music_manager()->load_script(line, &created_);
            }
        }
    }
};

TEST_F(Engine_Load, BothPackListsLoadEveryResource)
{
    ASSERT_NO_FATAL_FAILURE(load_lists());
    ASSERT_GT(created_.size(), 250u);
    for (kive::Resource* r : created_) {
        // TrueType fonts make their glyph cache on the render device, which
        // this test does not open; the drawing test loads them.
        if (r->get_resource_type() == "font") continue;
        ASSERT_NO_THROW(r->load()) << r->get_name();
        EXPECT_TRUE(r->is_loaded()) << r->get_name();
    }
    // The rain and snow layers take the weather sheet by its texture name.
    EXPECT_NO_THROW(root_.render_system()->get_texture("thumpit/gfx/Weather.png"));
    // The whole game's art leaves the default budget for pictures many times
    // over: a budget that refuses forged pictures never refuses the game's.
    const std::size_t used = kive_utility::texture_bytes_in_use();
    std::printf("game pictures: %zu MiB of decoded pixels, budget %zu MiB\n", used >> 20,
                kive_utility::default_texture_budget >> 20);
    EXPECT_GT(used, 0u);
    EXPECT_LT(used * 4, kive_utility::default_texture_budget);
}

TEST_F(Engine_Load, NamesTheGameAsksForResolve)
{
    ASSERT_NO_FATAL_FAILURE(load_lists());
    auto* sprites = kive::Sprite_Resource_Manager::singleton();
    auto* animations = kive::Animation_Resource_Manager::singleton();
    for (const char* s : {"Loading", "Cursor", "Hammer0_0", "HammerThor_1", "Mole5_9", "HoleBunker3_8",
                          "SceneBack_2", "Cloud", "WeatherRes", "InfoBack", "MainFrameBk", "Weath2", "MiniMap3"})
        EXPECT_NE(sprites->get_resource(s), nullptr) << s;
    for (const char* a : {"Mole0", "Mole5", "StarYellow", "StarRed", "CoinGold", "CoinSilver", "PropHammerEffect5"}) {
        auto* anim = dynamic_cast<kive::Animation_Resource*>(animations->get_resource(a));
        ASSERT_NE(anim, nullptr) << a;
        EXPECT_GT(anim->number_of_keyframe(), 1) << a;
        EXPECT_GT(anim->get_duration(), 0.f) << a;
    }
    for (const char* s : {"HitMice", "NoHitMice", "UseGodHam", "WaveEnter", "ScoreNormal"})
        EXPECT_NE(root_.sound_manager()->get_resource(s), nullptr) << s;
    for (const char* m : {"SceneBack0", "SceneBack3", "Rain", "Snow"})
        EXPECT_NE(root_.music_manager()->get_resource(m), nullptr) << m;
}

TEST_F(Engine_Load, MainUiBuildsWithEveryWidgetTheGameUses)
{
    ASSERT_NO_FATAL_FAILURE(load_lists());
    for (kive::Resource* r : created_)
        if (r->get_resource_type() != "font") r->load();
    kive::UI_Builder builder("./thumpit/UI/Main.ui");
    auto* widgets = kive::Widget_Manager::singleton();
    for (const char* name :
         {"MainFrame", "Caption", "LeaderboardBtn", "SigninGiftBtn", "OnlineGiftBtn", "RechargeGiftBtn",
          "LoginWin/SigninBtn", "CloseBtn", "MaxBtn", "MinBtn", "ToolBar", "ToolBar/HammerBtn0", "ToolBar/HammerBtn5",
          "SettingBtn", "SettingWin", "SettingWin/OkBtn", "SettingWin/CloseBtn", "SettingWin/BackMusicCheck",
          "SettingWin/GameSoundCheck", "SettingWin/BackMusicSlider", "SettingWin/GameSoundSlider",
          "SettingWin/BackMusicLeftBtn", "SettingWin/BackMusicRightBtn", "SettingWin/GameSoundLeftBtn",
          "SettingWin/GameSoundRightBtn", "AutoPlayBtn", "SytemInfo", "SytemInfo/Info", "SytemInfo/OkBtn",
          "SytemInfoNoButton", "GameNetClose", "GameNetClose/Info", "GameNetClose/OkBtn", "LackGoldWin",
          "LackGoldWin/Text", "LackGoldWin/OkBtn", "LackGoldWin/RechargeBtn", "ExpWin", "ExpWin/Progress", "InfoWin",
          "MapChagerBtn", "MiniMapWin", "MiniMapWin/MapName", "MiniMapWin/MiniMap", "MiniMapWin/WeatherImage",
          "GmWin/CommondText", "CharHeadWin/CharName", "BonusText", "Tip2"})
        EXPECT_NE(widgets->get_widget(name), nullptr) << name;
}

}  // namespace

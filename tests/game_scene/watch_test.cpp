// The game as a watcher sees it: the own user's record is a look-on one for
// another chair. The watched chair's moles, strikes and panels are shown,
// the banner names him, and nothing the watcher presses reaches the server;
// the look-on control record of the watched player is shown on the banner.
#include "scene_fixture.h"

#include "layers/Info_Layer.h"
#include "../game_channel/fake_hall.h"

#include "KiveLabel.h"
#include "KiveSprite.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

#include <SDL.h>

#include <cstring>

namespace scene_test {
namespace {

constexpr WORD WATCHED = 2;
constexpr WORD TABLE = 3;
constexpr DWORD OWN_USER = 7;

class Watch : public Scene_Test {
protected:
    void SetUp() override
    {
        Scene_Test::SetUp();
        scene().set_language("en");
        hall_packet(3, 1, hall_test::Fake_Hall::user_record(9, TABLE, WATCHED, 2, "Bob"));
        hall_packet(3, 1, hall_test::Fake_Hall::user_record(11, TABLE, 3, 2, "Cleo"));
        watch(WATCHED);
        ASSERT_TRUE(scene().watching());
        clear_sent();
    }
    void TearDown() override
    {
        Scene_Test::TearDown();
        // The game's user sits on his own chair again for the other tests.
        hall_packet(3, 1, hall_test::Fake_Hall::user_record(OWN_USER, TABLE, OWN_CHAIR, 2, "Me"));
        EXPECT_FALSE(scene().watching());
        EXPECT_EQ(banner(), "");
        EXPECT_TRUE(scene().hammer()->is_visible()) << "a player has his hammer again";
    }

    void watch(WORD chair)
    {
        hall_packet(3, 1, hall_test::Fake_Hall::user_record(OWN_USER, TABLE, chair, US_LOOKON, "Me"));
    }
    void lookon_control(DWORD user, BYTE allow, std::size_t size = sizeof(CMD_GF_LookonControl))
    {
        CMD_GF_LookonControl control{};
        control.dwUserID = user;
        control.cbAllowLookon = allow;
        Bytes payload(reinterpret_cast<const unsigned char*>(&control),
                      reinterpret_cast<const unsigned char*>(&control) + sizeof control);
        payload.resize(size);
        hall_packet(1, 2, hall_test::Fake_Hall::relayed(MDM_GF_FRAME, SUB_GF_LOOKON_CONTROL, payload));
    }
    static std::string banner()
    {
        kive::Label* label = scene().info_layer()->watch_banner();
        return label && label->is_visible() ? label->get_text() : std::string();
    }
    static kive::Point centre_of(const char* name)
    {
        kive::Widget* w = kive::Widget_Manager::singleton()->find_widget(name);
        EXPECT_NE(w, nullptr) << name;
        if (!w)
            return kive::Point();
        kive::Point at;
        w->get_absolute_position(at);
        const kive::Size& size = w->get_size();
        const kive::Point& hot = w->get_hot();
        return kive::Point(at.x + (0.5f - hot.x) * size.width, at.y + (0.5f - hot.y) * size.height);
    }
    bool strike_result(WORD chair, std::int32_t kind, std::vector<int> holes, std::uint8_t level)
    {
        CMD_S_StrikeResult result{};
        result.wChairID = chair;
        result.nKind = kind;
        result.cbCount = static_cast<std::uint8_t>(holes.size());
        for (std::size_t i = 0; i < holes.size(); ++i) {
            result.Entries[i].nHole = holes[i];
            result.Entries[i].nMoleKind = 1;
            result.Entries[i].nGold = 25;
            result.Entries[i].cbHammerLevel = level;
        }
        return game_message(SUB_S_STRIKE_RESULT, result);
    }
};

TEST_F(Watch, TheBannerNamesTheWatchedPlayerAndHisChairIsShown)
{
    EXPECT_EQ(banner(), "watching Bob");
    // A Chinese player reads it in his language, from the lobby's texts.
    scene().set_language("zh");
    EXPECT_EQ(banner(), "正在旁观 Bob");
    lookon_control(9, 0);
    EXPECT_EQ(banner(), "正在旁观 Bob （对方不允许旁观）");
    lookon_control(9, 1);
    scene().set_language("en");
    EXPECT_EQ(banner(), "watching Bob");
    EXPECT_FALSE(scene().hammer()->is_visible()) << "no hammer of the watcher's own";
    EXPECT_EQ(scene().info_layer()->name_label(WATCHED)->get_text(), "Bob");
    EXPECT_EQ(scene().info_layer()->name_label(3)->get_text(), "Cleo");

    ASSERT_TRUE(mole_up(WATCHED, 5, 1));
    EXPECT_NE(scene().hole(5).mole(), nullptr) << "the watched chair's mole";
    ASSERT_TRUE(mole_up(OWN_CHAIR, 6, 1));
    EXPECT_EQ(scene().hole(6).mole(), nullptr) << "the chair the game was given is not the one watched";
    ASSERT_TRUE(gold_rage(WATCHED, 777, 10));
    EXPECT_EQ(scene().info_layer()->gold_label(WATCHED)->get_text(), "777");
}

// Holes, the digit keys, the hammer and auto-play buttons, full rage and
// the end of an act: not one game message leaves. The settings window
// still opens.
TEST_F(Watch, EveryPressSendsNothing)
{
    ASSERT_TRUE(hammer_level(WATCHED, 0));
    ASSERT_TRUE(mole_up(WATCHED, 4, 1));
    rise(4);
    const kive::Point foot = mole_foot(4);
    click_at(kive::Point(foot.x + 20.0f, foot.y + 60.0f));
    frames(2);
    EXPECT_TRUE(scene().hole(4).active()) << "the watcher's press struck nothing";

    for (int key : {SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_KP_1})
        press_key(key);
    click_at(centre_of("AutoPlayBtn"));
    frames(2);
    EXPECT_FALSE(scene().is_auto_play());
    scene().set_auto_play(true);
    EXPECT_FALSE(scene().is_auto_play());

    ASSERT_TRUE(gold_rage(WATCHED, 1000, 100));
    frames(3);
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING) << "a watcher charges no thunder";
    click_at(kive::Point(foot.x + 20.0f, foot.y + 60.0f));

    // The channel itself refuses the game's own messages of a watcher.
    CMD_C_Strike strike{};
    const Bytes bytes = game_codec::encode(strike);
    EXPECT_FALSE(
        app().client_kernel()->send_socket_data(MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size())));
    frames(2);
    EXPECT_TRUE(sent_game_messages().empty()) << ::testing::PrintToString(sent_game_messages());

    kive::Widget* settings = kive::Widget_Manager::singleton()->find_widget("SettingWin");
    ASSERT_NE(settings, nullptr);
    settings->set_visible(false);
    click_at(centre_of("SettingBtn"));
    frames(2);
    EXPECT_TRUE(settings->is_visible()) << "the settings window still opens";
    click_at(centre_of("SettingWin/CloseBtn"));
    frames(2);
    EXPECT_FALSE(settings->is_visible());
}

TEST_F(Watch, TheWatchedChairsStrikeDrawsItsHammer)
{
    ASSERT_TRUE(hammer_level(WATCHED, 3));
    ASSERT_TRUE(mole_up(WATCHED, 4, 1));
    rise(4);
    ASSERT_TRUE(strike_result(WATCHED, STRIKE_KIND_HAMMER, {4}, 3));
    kive::Sprite* hammer = scene().hammer();
    EXPECT_TRUE(hammer->is_visible());
    EXPECT_TRUE(shows(hammer, "Hammer3_1")) << "his hammer, down";
    const kive::Sprite* mole = scene().hole(4).mole();
    ASSERT_NE(mole, nullptr);
    EXPECT_FLOAT_EQ(hammer->get_position().x, mole->get_position().x) << "where he struck";
    EXPECT_FALSE(scene().hole(4).active()) << "his mole is knocked out";
    frames(6);
    EXPECT_TRUE(hammer->is_visible());
    frames_until([&] { return !hammer->is_visible(); }, 2000);
    EXPECT_FALSE(hammer->is_visible()) << "gone after the swing";

    // Another chair's strike draws nothing here.
    ASSERT_TRUE(mole_up(WATCHED, 2, 1));
    ASSERT_TRUE(strike_result(3, STRIKE_KIND_HAMMER, {2}, 1));
    EXPECT_FALSE(hammer->is_visible());
    EXPECT_TRUE(scene().hole(2).active());

    // His thunder: every entry's mole, the thunder hammer.
    ASSERT_TRUE(mole_up(WATCHED, 7, 1));
    ASSERT_TRUE(strike_result(WATCHED, STRIKE_KIND_THUNDER, {2, 7}, 3));
    EXPECT_TRUE(shows(hammer, "HammerThor_1"));
    EXPECT_FALSE(scene().hole(2).active());
    EXPECT_FALSE(scene().hole(7).active());
    EXPECT_TRUE(sent_game_messages().empty());
}

TEST_F(Watch, TheLookonControlRecordIsShownOnTheBanner)
{
    lookon_control(OWN_USER, 0);
    EXPECT_EQ(app().client_kernel()->allow_lookon(), 0);
    EXPECT_EQ(banner(), "watching Bob (watching not allowed)");
    lookon_control(OWN_USER, 1);
    EXPECT_EQ(banner(), "watching Bob");
}

// A new look-on record for another chair moves the view without a new
// scene: the old chair's moles go, the banner names the new player.
TEST_F(Watch, SwitchingTheWatchedChairKeepsTheGame)
{
    const Main_Scene* before = &scene();
    ASSERT_TRUE(mole_up(WATCHED, 5, 1));
    watch(3);
    EXPECT_EQ(&scene(), before);
    EXPECT_EQ(app().current_scene(), app().main_scene());
    EXPECT_EQ(banner(), "watching Cleo");
    EXPECT_EQ(scene().hole(5).mole(), nullptr);
    ASSERT_TRUE(mole_up(3, 1, 1));
    EXPECT_NE(scene().hole(1).mole(), nullptr);
    EXPECT_FALSE(scene().hammer()->is_visible());
}

} // namespace
} // namespace scene_test

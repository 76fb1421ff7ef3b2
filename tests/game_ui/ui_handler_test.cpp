// The UI handler on the game's real main window: buttons, the settings
// window and its volume controls, the message boxes, the not-enough-gold box,
// the banner of bonus texts and the reactions to the game's events. Clicks
// are real mouse events through the window and the widget manager.
#include "ui_fixture.h"

#include "CMD_Game.h"
#include "app/Game_App.h"

#include "KiveError.h"
#include "KiveSound.h"
#include "KiveWidget.h"
#include "KiveWidgetCheckbox.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetSlider.h"
#include "KiveWidgetWindow.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ui_test;

namespace {

// Drives the UI handler with fired game events and clicks on named widgets, then reads the result
// back from the widgets, the handler's getters, the managers' master volumes and the calls
// recorded by the host. A fired event waits until process_events() delivers it, so checks on its
// effect come after that call. Most tests use the window that the fixture builds in SetUp. Two
// further fixtures clear build_ui_ in their constructors, which run before SetUp, so that their
// tests can change the UI file or the configuration before calling initialise() themselves.
class Ui_Handler_Test : public Ui_Fixture {
protected:
    // Delivers the event at once but runs no frame loop pass; the tests that click afterwards call
    // pass() first.
    void enter_world()
    {
        events_.fire(PLAYER_ENTER_WORLD);
        process_events();
    }

    // The name has to belong to a Slider, since the result of the cast is used directly. checked()
    // asks the same of a Checkbox.
    float slider_value(const std::string& name) const
    {
        return dynamic_cast<kive::Slider*>(widget(name))->get_value();
    }
    bool checked(const std::string& name) const
    {
        return dynamic_cast<kive::Checkbox*>(widget(name))->is_checked();
    }
    float music_master() const { return root_->music_manager()->get_master_volume(); }
    float sound_master() const { return root_->sound_manager()->get_master_volume(); }

    // The point of a slider's track that stands for the value.
    kive::Point slider_point(const std::string& name, float value) const
    {
        // Value 0 is the left edge of the track and 1 the right edge, at half height. On a track
        // starting at x 100 and 200 wide, 0.25 gives x 150.
        const kive::Rect r = area_of(name);
        return kive::Point(r.left + value * r.get_width(), r.top + r.get_height() / 2);
    }
    // Press and release happen at the same point, so the value comes from the place on the track
    // and not from a distance dragged. The passes in between let the slider handle move, press and
    // release one after another, and the last two follow the release because that is what sets the
    // volume.
    void drag_slider_to(const std::string& name, float value)
    {
        const kive::Point pt = slider_point(name, value);
        move_to(pt);
        pass();
        press(pt);
        pass();
        release(pt);
        passes(2);
    }

    // The argument is the size of host_.calls taken earlier, so the result holds just the calls
    // added after that moment, in order.
    std::vector<std::string> host_calls_since(std::size_t from) const
    {
        return std::vector<std::string>(host_.calls.begin() + static_cast<long>(from), host_.calls.end());
    }
};

// Absorbs the float rounding of volumes reached in steps of 0.1 and stays far below one step.
// Where a volume is cut to 0 or 1 the tests mostly compare exactly instead.
constexpr float tolerance = 1e-4f;

} // namespace

// The same setting is checked in three places, the handler's getter, the control in the settings
// window and the manager's master volume, because a start that fills just one of them would leave
// the window showing something other than what plays.
TEST_F(Ui_Handler_Test, InitialiseBuildsTheWindowAndTakesTheSoundSettings)
{
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    EXPECT_EQ(widgets->get_root_widget(), widget("MainFrame"));
    EXPECT_EQ(text("Caption"), "Bonkaroo");
    // These start hidden although the file contains them; the test of the gift buttons shows them
    // by hand.
    for (const char* name : {"LeaderboardBtn", "SigninGiftBtn", "OnlineGiftBtn"})
        EXPECT_FALSE(visible(name)) << name;

    // The staged Kive.cfg: sound on at 0.8, music on at 0.6.
    EXPECT_TRUE(ui_->sound_on());
    EXPECT_TRUE(ui_->music_on());
    EXPECT_NEAR(ui_->sound_volume(), 0.8f, tolerance);
    EXPECT_NEAR(ui_->music_volume(), 0.6f, tolerance);
    EXPECT_TRUE(checked("SettingWin/BackMusicCheck"));
    EXPECT_TRUE(checked("SettingWin/GameSoundCheck"));
    EXPECT_NEAR(slider_value("SettingWin/BackMusicSlider"), 0.6f, tolerance);
    EXPECT_NEAR(slider_value("SettingWin/GameSoundSlider"), 0.8f, tolerance);
    EXPECT_NEAR(music_master(), 0.6f, tolerance);
    EXPECT_NEAR(sound_master(), 0.8f, tolerance);

    // A second call builds nothing twice (the names would clash).
    const unsigned count = widgets->widget_count();
    EXPECT_TRUE(ui_->initialise());
    EXPECT_EQ(widgets->widget_count(), count);
}

TEST_F(Ui_Handler_Test, EnteringAndLeavingTheWorldShowsAndHidesTheGameWindows)
{
    enter_world();
    for (const char* name : {"ToolBar", "ExpWin", "SettingBtn", "AutoPlayBtn", "CloseBtn", "MaxBtn", "MinBtn",
                             "InfoWin", "MiniMapWin", "RechargeGiftBtn"})
        EXPECT_TRUE(visible(name)) << name;
    // Entering the world is not expected to show this one. It is shown by hand, because the check
    // below that leaving hides it would prove nothing on a widget that was hidden already.
    widget("MapChagerBtn")->set_visible(true);

    events_.fire(PLAYER_LEAVE_WORLD);
    process_events();
    for (const char* name : {"ToolBar", "ExpWin", "MapChagerBtn", "MiniMapWin", "InfoWin"})
        EXPECT_FALSE(visible(name)) << name;
    // The settings button is the exception: it stays reachable after the world is left.
    EXPECT_TRUE(visible("SettingBtn"));
}

TEST_F(Ui_Handler_Test, HammerButtonsAskTheServerForTheirLevel)
{
    enter_world();
    pass();
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        // The sends pile up over the loop, so the check is for one more than before. It is an
        // ASSERT because back() needs an element.
        const std::size_t before = host_.kernel.sent.size();
        click("ToolBar/HammerBtn" + std::to_string(n));
        ASSERT_EQ(host_.kernel.sent.size(), before + 1);
        const Recording_Kernel::Sent& sent = host_.kernel.sent.back();
        EXPECT_EQ(sent.main, MDM_GAME);
        EXPECT_EQ(sent.sub, SUB_C_HAMMER_LEVEL);
        // The payload is the level as four bytes, low byte first: button 3 sends 3, 0, 0, 0.
        EXPECT_EQ(sent.data, (std::vector<unsigned char>{static_cast<unsigned char>(n), 0, 0, 0}));
    }

    // A hidden tool bar takes no clicks.
    const kive::Point where = centre("ToolBar/HammerBtn3");
    events_.fire(PLAYER_LEAVE_WORLD);
    process_events();
    // The click goes to the bare point, measured while the tool bar was still shown, so it lands
    // exactly where the button was. The count stays at the six sends of the loop.
    click(where);
    EXPECT_EQ(host_.kernel.sent.size(), 6u);
}

TEST_F(Ui_Handler_Test, SettingWindowOpensAndBothButtonsCloseIt)
{
    enter_world();
    pass();
    // The window is opened anew for the second button, so both are tested on an open window and
    // the first cannot hide a failure of the second.
    for (const char* closer : {"SettingWin/OkBtn", "SettingWin/CloseBtn"}) {
        SCOPED_TRACE(closer);
        click("SettingBtn");
        EXPECT_TRUE(visible("SettingWin"));
        click(closer);
        EXPECT_FALSE(visible("SettingWin"));
    }
}

TEST_F(Ui_Handler_Test, MusicVolumeStepsSliderAndSwitch)
{
    enter_world();
    pass();
    click("SettingBtn");

    struct Step {
        const char* button;
        float volume;  // music volume afterwards
        float master;  // what the music manager plays at
    };
    // From 0.6: down once, up past the top (kept at 1).
    const Step steps[] = {
        {"SettingWin/BackMusicLeftBtn", 0.5f, 0.5f},
        {"SettingWin/BackMusicRightBtn", 0.6f, 0.6f},
        {"SettingWin/BackMusicRightBtn", 0.7f, 0.7f},
        {"SettingWin/BackMusicRightBtn", 0.8f, 0.8f},
        {"SettingWin/BackMusicRightBtn", 0.9f, 0.9f},
        {"SettingWin/BackMusicRightBtn", 1.0f, 1.0f},
        {"SettingWin/BackMusicRightBtn", 1.0f, 1.0f},
    };
    // The handler's volume, the slider and the music manager have to move together on a step. The
    // last row repeats 1.0: a further step from the top leaves all three where they are.
    for (const Step& step : steps) {
        click(step.button);
        EXPECT_NEAR(ui_->music_volume(), step.volume, tolerance) << step.button;
        EXPECT_NEAR(slider_value("SettingWin/BackMusicSlider"), step.volume, tolerance);
        EXPECT_NEAR(music_master(), step.master, tolerance);
    }

    // The slider sets the volume on release.
    drag_slider_to("SettingWin/BackMusicSlider", 0.05f);
    EXPECT_NEAR(ui_->music_volume(), 0.05f, tolerance);
    EXPECT_NEAR(music_master(), 0.05f, tolerance);

    // Music off: silent; a step down from 0.05 stops at 0 and stays silent.
    click("SettingWin/BackMusicCheck");
    EXPECT_FALSE(ui_->music_on());
    EXPECT_FALSE(checked("SettingWin/BackMusicCheck"));
    EXPECT_EQ(music_master(), 0.0f);
    // The step would lead to 0.05 - 0.1 = -0.05 and is cut to exactly 0, hence the exact
    // comparisons.
    click("SettingWin/BackMusicLeftBtn");
    EXPECT_EQ(ui_->music_volume(), 0.0f);
    EXPECT_EQ(slider_value("SettingWin/BackMusicSlider"), 0.0f);
    EXPECT_EQ(music_master(), 0.0f);
    // The switch and the volume are separate state. While music is off the steps still count, 0 to
    // 0.1 to 0.2, and the slider still sets 0.75, but the master volume stays 0 until the switch
    // is turned on and applies the stored value.
    click("SettingWin/BackMusicRightBtn");
    click("SettingWin/BackMusicRightBtn");
    EXPECT_NEAR(ui_->music_volume(), 0.2f, tolerance);
    EXPECT_EQ(music_master(), 0.0f);
    drag_slider_to("SettingWin/BackMusicSlider", 0.75f);
    EXPECT_NEAR(ui_->music_volume(), 0.75f, tolerance);
    EXPECT_EQ(music_master(), 0.0f);

    // Music on again: the chosen volume.
    click("SettingWin/BackMusicCheck");
    EXPECT_TRUE(ui_->music_on());
    EXPECT_NEAR(music_master(), 0.75f, tolerance);
    // The sound setting was never touched.
    EXPECT_NEAR(sound_master(), 0.8f, tolerance);
}

TEST_F(Ui_Handler_Test, GameSoundStepsSliderAndSwitch)
{
    enter_world();
    pass();
    click("SettingBtn");

    // From 0.8 the three steps give 0.9, 1.0 and again 1.0. The exact comparisons below hold
    // because the value is cut to the limit and not merely near it.
    click("SettingWin/GameSoundRightBtn");
    click("SettingWin/GameSoundRightBtn");
    click("SettingWin/GameSoundRightBtn");
    EXPECT_EQ(ui_->sound_volume(), 1.0f);
    EXPECT_EQ(slider_value("SettingWin/GameSoundSlider"), 1.0f);
    EXPECT_EQ(sound_master(), 1.0f);

    click("SettingWin/GameSoundCheck");
    EXPECT_FALSE(ui_->sound_on());
    EXPECT_EQ(sound_master(), 0.0f);
    // Changes made while the sound is off are kept without being heard: the drag stores 0.25, the
    // step down 0.15, and the master volume follows when the switch comes back on.
    drag_slider_to("SettingWin/GameSoundSlider", 0.25f);
    EXPECT_NEAR(ui_->sound_volume(), 0.25f, tolerance);
    EXPECT_EQ(sound_master(), 0.0f);
    click("SettingWin/GameSoundLeftBtn");
    EXPECT_NEAR(ui_->sound_volume(), 0.15f, tolerance);
    EXPECT_NEAR(slider_value("SettingWin/GameSoundSlider"), 0.15f, tolerance);
    EXPECT_EQ(sound_master(), 0.0f);

    click("SettingWin/GameSoundCheck");
    EXPECT_TRUE(ui_->sound_on());
    EXPECT_NEAR(sound_master(), 0.15f, tolerance);
    // Sound and music have masters of their own, so the music still plays at its configured 0.6
    // after all the sound changes.
    EXPECT_NEAR(music_master(), 0.6f, tolerance);

    // Ten steps down from the top end in silence, not a rounding residue.
    for (int i = 0; i < 9; ++i)
        click("SettingWin/GameSoundRightBtn");
    // From 0.15 nine steps would make 1.05, so the last one is cut to exactly 1. Ten subtractions
    // of 0.1 in float need not end at exactly 0, which is why the checks after the way down use
    // EXPECT_EQ without a tolerance.
    EXPECT_EQ(ui_->sound_volume(), 1.0f);
    for (int i = 0; i < 10; ++i)
        click("SettingWin/GameSoundLeftBtn");
    EXPECT_EQ(ui_->sound_volume(), 0.0f);
    EXPECT_EQ(slider_value("SettingWin/GameSoundSlider"), 0.0f);
    // The switch is on here, so the silence comes from the volume alone.
    EXPECT_EQ(sound_master(), 0.0f);
}

TEST_F(Ui_Handler_Test, LackOfGoldWindowOpensOnceUntilClosed)
{
    events_.fire(GAMEMAIN_HITMOLER_ERROR);
    process_events();
    EXPECT_TRUE(visible("LackGoldWin"));
    EXPECT_EQ(text("LackGoldWin/Text"), "金币不足请充值!");
    EXPECT_TRUE(on_top("LackGoldWin"));

    // Another box comes over it; a second error while it is open changes
    // nothing: not its text, not its place.
    events_.fire(SHOW_SYSTEM_INFO, "x", 0);
    process_events();
    EXPECT_TRUE(on_top("SytemInfo"));
    // A marker put in by hand: if the second error filled the box again, the marker would be
    // replaced by the original words.
    widget("LackGoldWin/Text")->set_text("changed");
    events_.fire(GAMEMAIN_HITMOLER_ERROR);
    process_events();
    EXPECT_EQ(text("LackGoldWin/Text"), "changed");
    EXPECT_TRUE(on_top("SytemInfo"));
    EXPECT_TRUE(visible("LackGoldWin"));

    // Closed with OK, it opens again with the next error.
    events_.fire(CLOSE_SYSTEM_INFO);
    process_events();
    pass();
    click("LackGoldWin/OkBtn");
    EXPECT_FALSE(visible("LackGoldWin"));
    events_.fire(GAMEMAIN_HITMOLER_ERROR);
    process_events();
    EXPECT_TRUE(visible("LackGoldWin"));
    // The marker from above is gone, so opening the window sets its text afresh, and it is raised
    // to the top again.
    EXPECT_EQ(text("LackGoldWin/Text"), "金币不足请充值!");
    EXPECT_TRUE(on_top("LackGoldWin"));
}

TEST_F(Ui_Handler_Test, SystemInfoOkEndsTheGameOnlyWithFlagOne)
{
    struct Case {
        int flag;
        bool quits;
    };
    // The order matters: the second 0 comes after a 1 and shows that the flag of an earlier box
    // does not stick to the next one.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.flag);
        // Calls recorded in earlier rounds stay in the list, so this round is judged by what is
        // added from here on.
        const std::size_t before = host_.calls.size();
        events_.fire(SHOW_SYSTEM_INFO, ("message " + std::to_string(c.flag)).c_str(), c.flag);
        process_events();
        EXPECT_TRUE(visible("SytemInfo"));
        EXPECT_TRUE(on_top("SytemInfo"));
        EXPECT_EQ(text("SytemInfo/Info"), "message " + std::to_string(c.flag));
        pass();
        click("SytemInfo/OkBtn");
        EXPECT_FALSE(visible("SytemInfo"));
        EXPECT_EQ(host_calls_since(before), c.quits ? std::vector<std::string>{"quit"} : std::vector<std::string>{});
    }
}

TEST_F(Ui_Handler_Test, LostConnectionBoxShowsTheTextAndOkEndsTheGame)
{
    events_.fire(NET_CLOSE, "与服务器的连接已断开");
    process_events();
    EXPECT_TRUE(visible("GameNetClose"));
    EXPECT_TRUE(on_top("GameNetClose"));
    EXPECT_EQ(text("GameNetClose/Info"), "与服务器的连接已断开");
    // The world is not entered in this test, yet the window buttons have to be visible together
    // with the box.
    for (const char* name : {"CloseBtn", "MaxBtn", "MinBtn"})
        EXPECT_TRUE(visible(name)) << name;
    pass();
    click("GameNetClose/OkBtn");
    EXPECT_FALSE(visible("GameNetClose"));
    // No flag goes with this event: OK ends the game whenever the connection was lost, unlike in
    // the system-info box.
    EXPECT_EQ(host_.calls, std::vector<std::string>{"quit"});
}

TEST_F(Ui_Handler_Test, MessageBoxWithoutButtonAndServerCommandText)
{
    // Both events are delivered by the same process_events() call and must not disturb one
    // another: one fills the box, the other the command text.
    events_.fire(SHOW_SYSTEM_INFO_NO_BUTTON, "请稍候");
    events_.fire(GAMEMAIN_SYSTEMMSG_COMMOND, "gm text");
    process_events();
    EXPECT_TRUE(visible("SytemInfoNoButton"));
    EXPECT_TRUE(on_top("SytemInfoNoButton"));
    // This box carries the text itself, while the one with a button has it in a child named Info.
    // Having no button, it is closed here by an event of its own.
    EXPECT_EQ(text("SytemInfoNoButton"), "请稍候");
    EXPECT_EQ(text("GmWin/CommondText"), "gm text");
    events_.fire(CLOSE_SYSTEM_INFO_NO_BUTTON);
    process_events();
    EXPECT_FALSE(visible("SytemInfoNoButton"));
}

TEST_F(Ui_Handler_Test, WindowButtonsAutoPlayAndGiftButtons)
{
    enter_world();
    pass();
    // The button toggles what the host reports: auto_play starts false, so the first click asks
    // for on and the second for off.
    click("AutoPlayBtn");
    click("AutoPlayBtn");
    click("MaxBtn");
    click("MinBtn");
    click("CloseBtn");
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"auto_play on", "auto_play off", "toggle_maximise", "minimise",
                                                     "window_closed"}));

    // The gift buttons are hidden; shown, they tell the player they are not open.
    for (const char* name : {"LeaderboardBtn", "SigninGiftBtn", "OnlineGiftBtn"}) {
        SCOPED_TRACE(name);
        widget(name)->set_visible(true);
        pass();
        click(name);
        // Delivers game events raised by the click before the box is looked at.
        process_events();
        EXPECT_TRUE(visible("SytemInfo"));
        EXPECT_EQ(text("SytemInfo/Info"), "暂时未开放!");
        EXPECT_EQ(widget("SytemInfo")->get_data(), 0u);
        // Hidden by hand for the next round; a box left over from this button would let the
        // visibility check pass for the next one.
        widget("SytemInfo")->set_visible(false);
        widget(name)->set_visible(false);
    }
}

TEST_F(Ui_Handler_Test, ApplicationHostWorksOnTheApplication)
{
    // The application is only constructed and not run. It counts as running from the start, so the
    // change to false at the end can come only from the quit request of the box, whose flag is 1.
    Game_App app(GAME_TITLE, GAME_CONFIG_FILE, "");
    ui_->set_host(app.hosts());
    enter_world();
    pass();

    // No channel and no main scene yet: the buttons do nothing.
    click("ToolBar/HammerBtn2");
    click("AutoPlayBtn");
    EXPECT_TRUE(app.running());

    events_.fire(SHOW_SYSTEM_INFO, "bye", 1);
    process_events();
    pass();
    click("SytemInfo/OkBtn");
    EXPECT_FALSE(app.running());
}

TEST_F(Ui_Handler_Test, BaseHostLeavesTheApplicationAlone)
{
    Game_App app(GAME_TITLE, GAME_CONFIG_FILE, "");
    // Null is a valid argument: the handler carries on with a host that does not touch the
    // application, so the close button can be clicked and the application keeps running.
    ui_->set_host(nullptr);
    enter_world();
    pass();
    click("CloseBtn");
    EXPECT_TRUE(app.running());
}

TEST_F(Ui_Handler_Test, ApplicationHostCloseButtonEndsTheGame)
{
    Game_App app(GAME_TITLE, GAME_CONFIG_FILE, "");
    // The counterpart of the test before it: the same click, now through the application's own
    // host, whose answer to a closed window is to stop running.
    ui_->set_host(app.hosts());
    enter_world();
    pass();
    click("CloseBtn");
    EXPECT_FALSE(app.running());
}

TEST_F(Ui_Handler_Test, WebPagesComeFromTheSettingsFile)
{
    ui_->read_web_pages(std::string(TEST_FIXTURES_DIR) + "/game_ui/fixtures/ConfigInfo.ini");
    EXPECT_EQ(ui_->home_page(), "https://bonkaroo.example/home");
    EXPECT_EQ(ui_->recharge_page(), "https://bonkaroo.example/recharge");

    enter_world();
    // The sign-in button sits in this window, so the window is shown by hand for the click further
    // down.
    widget("LoginWin")->set_visible(true);
    events_.fire(GAMEMAIN_HITMOLER_ERROR);
    process_events();
    pass();
    click("LackGoldWin/RechargeBtn");
    // Opening the recharge page leaves the gold window open, so OK closes it before the other
    // buttons are clicked. It adds no call of its own, which is why three pages are expected from
    // four clicks.
    click("LackGoldWin/OkBtn");
    click("RechargeGiftBtn");
    click("LoginWin/SigninBtn");
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"open https://bonkaroo.example/recharge",
                                        "open https://bonkaroo.example/recharge", "open https://bonkaroo.example/home"}));

    EXPECT_FALSE(widget("SytemInfo")->is_visible()) << "an opened page needs no word";

    // No browser: the player is told in the system-info box.
    host_.pages_open = false;
    click("RechargeGiftBtn");
    process_events();
    EXPECT_TRUE(widget("SytemInfo")->is_visible());
    EXPECT_EQ(widget("SytemInfo/Info")->get_text(), "无法打开网页!");
    // Cleared so that the last check of the box rests on the click without an address and not on
    // this message.
    widget("SytemInfo")->set_visible(false);

    // Without the addresses nothing is opened, and the player is told so.
    ui_->read_web_pages(std::string(TEST_FIXTURES_DIR) + "/game_ui/fixtures/no-such-file.ini");
    // A file that cannot be found empties the address; the one read earlier does not live on.
    EXPECT_EQ(ui_->home_page(), "");
    click("LoginWin/SigninBtn");
    // Three opened pages plus the failed attempt, which the host records as well. The sign-in
    // click without an address does not reach the host.
    EXPECT_EQ(host_.calls.size(), 4u);
    process_events();
    EXPECT_TRUE(widget("SytemInfo")->is_visible());
}

TEST_F(Ui_Handler_Test, MapNameFollowsTheSceneActEvent)
{
    struct Case {
        int map;
        const char* name;
    };
    // Maps 0 to 3 have names and the numbers outside give an empty one. Map 2 comes again at the
    // end to show that a name returns after an empty one.
    const Case cases[] = {{0, "潘帕斯"}, {1, "喜马拉雅"}, {2, "毛里求斯"}, {3, "卡哈马卡"}, {7, ""}, {-1, ""}, {2, "毛里求斯"}};
    for (const Case& c : cases) {
        events_.fire(GAMEMAIN_CHANGE_SCENE_ACT_END, c.map, 0);
        process_events();
        EXPECT_EQ(text("MiniMapWin/MapName"), c.name) << c.map;
    }
}

TEST_F(Ui_Handler_Test, MiniMapAndWeatherPicturesFollowTheSceneActEvent)
{
    enter_world();
    const kive::Rect map_area = area_of("MiniMapWin/MiniMap");
    const kive::Rect weather_area = area_of("MiniMapWin/WeatherImage");
    auto* map = dynamic_cast<kive::Window*>(widget("MiniMapWin/MiniMap"));
    auto* weather = dynamic_cast<kive::Window*>(widget("MiniMapWin/WeatherImage"));
    // Draws both areas and returns their pixels as a pair, so that one comparison covers the map
    // and the weather picture.
    auto pictures = [&] {
        return std::make_pair(draw_and_read(map_area), draw_and_read(weather_area));
    };

    struct Case {
        int map;
        int weather;
    };
    // Map 7 has a picture of its own although it has no name, so the picture cannot be chosen by
    // way of the name list.
    for (const Case& c : {Case{2, 1}, Case{1, 2}, Case{3, 0}, Case{0, 2}, Case{7, 1}}) {
        SCOPED_TRACE(std::to_string(c.map) + "/" + std::to_string(c.weather));
        events_.fire(GAMEMAIN_CHANGE_SCENE_ACT_END, c.map, c.weather);
        process_events();
        const auto shown = pictures();

        // Other pictures look different here...
        map->set_bk_image("MiniMap" + std::to_string((c.map + 1) % 4));
        weather->set_bk_image("Weath" + std::to_string((c.weather + 1) % 3));
        const auto others = pictures();
        // Without this check the comparison below could pass on areas in which nothing is drawn,
        // as two empty areas look alike.
        EXPECT_NE(others.first, shown.first);
        EXPECT_NE(others.second, shown.second);
        // ...and the ones the event names look the same.
        map->set_bk_image("MiniMap" + std::to_string(c.map));
        weather->set_bk_image("Weath" + std::to_string(c.weather));
        EXPECT_EQ(pictures(), shown);
    }

    // A map or weather without a picture keeps the ones shown (and the game
    // goes on).
    const auto before = pictures();
    events_.fire(GAMEMAIN_CHANGE_SCENE_ACT_END, 99, 9);
    process_events();
    EXPECT_EQ(text("MiniMapWin/MapName"), "");
    // The name and the pictures part ways here: the unknown map clears its name, while the
    // pictures of the last case, 7/1, stay.
    EXPECT_EQ(pictures(), before);
}

TEST_F(Ui_Handler_Test, ThunderChargeFillsTheProgressBar)
{
    auto* progress = dynamic_cast<kive::Progress*>(widget("ExpWin/Progress"));
    struct Case {
        int rage;
        float value;
    };
    // The bar takes hundredths, so 75 gives 0.75. Charges outside 0 to 100 are cut to the ends:
    // 150 fills the bar and -20 leaves it empty.
    for (const Case& c : {Case{0, 0.0f}, Case{75, 0.75f}, Case{100, 1.0f}, Case{150, 1.0f}, Case{-20, 0.0f}}) {
        events_.fire(UNIT_THUNDER, c.rage);
        process_events();
        EXPECT_NEAR(progress->get_value(), c.value, tolerance) << c.rage;
    }
}

// The name comes as the hall keeps it, in GBK, and its length is counted in
// GBK bytes: five Chinese characters fit, as ten letters do.
TEST_F(Ui_Handler_Test, LongPlayerNamesAreCut)
{
    struct Case {
        std::string name;   // GBK
        std::string shown;  // UTF-8
    };
    // More than ten bytes are cut to eight, or to nine where the eighth would split a character,
    // and three dots follow. In the abc case there are 13 bytes and characters start at 3, 5 and
    // 7; the last covers bytes 7 and 8, so nine bytes stay: abc and three characters.
    const Case cases[] = {
        {"short", "short"},
        {"tenletters", "tenletters"},
        {"elevenchars", "elevench..."},  // byte 8 below 0x80: eight bytes
        {"\xd5\xc5\xc8\xfd\xb7\xe1\xb4\xf3\xcf\xc0", "张三丰大侠"},  // ten GBK bytes: whole
        {"\xc5\xb7\xd1\xf4\xb4\xb8\xd7\xd3\xca\xd6\xcd\xf5", "欧阳锤子..."},  // twelve: four characters
        {"ab\xd5\xc5\xc8\xfd\xb7\xe1\xb4\xf3", "ab张三丰大"},  // ten bytes, mixed
        // a character starts at byte 7: nine bytes keep it whole
        {"abc\xd5\xc5\xc8\xfd\xb7\xe1\xb4\xf3\xcf\xc0", "abc张三丰..."},
        // byte 8 starts a character: eight bytes, the character is not split
        {"abcd\xd5\xc5\xc8\xfd\xb7\xe1\xb4\xf3\xcf\xc0", "abcd张三..."},
        {"abcde\xd5\xc5\xc8\xfd\xb7\xe1\xb4\xf3", "abcde张三..."},  // characters at 5 and 7: nine
    };
    for (const Case& c : cases) {
        // The name is the second argument; the first must not show up in the widget.
        events_.fire(UNIT_NAME, "first", c.name.c_str());
        process_events();
        EXPECT_EQ(text("CharHeadWin/CharName"), c.shown) << c.name;
    }
    // A missing argument gives an empty name.
    events_.fire(UNIT_NAME, "only one");
    process_events();
    // The loop left a name in the widget, so an empty text here means that it was really
    // overwritten.
    EXPECT_EQ(text("CharHeadWin/CharName"), "");
}

TEST_F(Ui_Handler_Test, BonusTextsScrollOneAfterAnother)
{
    events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "第一条");
    events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "第二条");
    events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "第一条");  // the same text in one frame shows once
    events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "第三条");
    process_events();
    EXPECT_TRUE(visible("BonusText"));
    EXPECT_EQ(text("BonusText"), "第一条");
    // Of the four texts fired, the repeated one is dropped and the first is already on the banner,
    // which leaves two waiting.
    EXPECT_EQ(ui_->banner_queue_size(), 2u);

    // One text's trip across the screen as the test saw it: its width, its first and last seen
    // position, and the clock in milliseconds at both.
    struct Run {
        std::string text;
        int width;
        kive::Point first, last;
        std::uint32_t started, ended;
    };
    std::vector<Run> runs;
    kive::Widget* banner = widget("BonusText");
    // Samples the banner and opens a new run when its text differs from the last run's. Two equal
    // texts in a row would merge into one run, so neighbouring texts in this test have to differ.
    auto note = [&] {
        if (!banner->is_visible())
            return;
        if (runs.empty() || runs.back().text != banner->get_text()) {
            runs.push_back(Run{banner->get_text(), static_cast<int>(banner->get_size().width),
                               banner->get_position(), banner->get_position(), clock_.now, clock_.now});
        }
        runs.back().last = banner->get_position();
        runs.back().ended = clock_.now;
    };
    // Taken before the first pass, so the first run records the starting position before the
    // banner has moved.
    note();
    constexpr std::uint32_t step = 100;
    // The limit of 2000 passes, 200 seconds on the test's clock, ends the loop if a banner gets
    // stuck; the two checks after the loop then fail.
    for (int i = 0; i < 2000 && (banner->is_visible() || ui_->banner_queue_size() > 0); ++i) {
        pass(step);
        note();
        // This is 1.1 seconds in. A trip takes at least 1024 * 0.005859375 = 6 seconds, so the
        // first text is certainly still running.
        if (i == 10) {
            // A text arriving while one runs waits for its turn.
            events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "第四条");
            process_events();
            EXPECT_EQ(text("BonusText"), "第一条");
        }
    }
    EXPECT_FALSE(banner->is_visible());
    EXPECT_EQ(ui_->banner_queue_size(), 0u);

    // An ASSERT, since the loop below indexes the four expected texts by run.
    ASSERT_EQ(runs.size(), 4u);
    const char* order[] = {"第一条", "第二条", "第三条", "第四条"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        SCOPED_TRACE(run.text);
        EXPECT_EQ(run.text, order[i]);
        ASSERT_GT(run.width, 0);
        // The position is the centre of the text, so it starts with its left edge at x 1024. A
        // text 200 wide starts at 100 + 1024 = 1124.
        EXPECT_EQ(run.first.x, static_cast<float>(run.width / 2 + 1024));
        EXPECT_EQ(run.first.y, 200.0f);
        // Each text has left the screen on the left (it ends at -2 w) before
        // the next starts.
        EXPECT_LE(run.last.x + run.width / 2.0f, 0.0f);
        EXPECT_GE(run.last.x, -2.0f * run.width - 0.5f);
        EXPECT_EQ(run.last.y, 200.0f);
        // The duration grows with the width, which keeps the pace the same: for a width of 200 it
        // is 1224 * 0.005859375, about 7.17 seconds.
        const float seconds = (run.width + 1024) * 0.005859375f;
        // The end is the last pass that still saw the banner, so it may lie up to one step before
        // the real end. The upper bound leaves three steps of room.
        EXPECT_GE((run.ended - run.started) / 1000.0f, seconds - step / 1000.0f);
        EXPECT_LE((run.ended - run.started) / 1000.0f, seconds + 3 * step / 1000.0f);
    }
}

namespace {

// The staged Main.ui with one change, written to a scratch file.
class Broken_Ui_Test : public Ui_Fixture {
protected:
    Broken_Ui_Test() { build_ui_ = false; }

    // The path stays empty when a test has written no variant, and then there is nothing to
    // remove.
    void TearDown() override
    {
        Ui_Fixture::TearDown();
        if (!file_.empty())
            std::filesystem::remove(file_);
    }

    // Replaces the first occurrence and returns the path of the copy. If the text is not found,
    // the test is marked as failed and an unchanged copy is written; EXPECT is used because ASSERT
    // cannot return from a function with a result. The process id keeps parallel runs apart, and a
    // second call in the same test overwrites the first file.
    std::string write_variant(const std::string& from, const std::string& to)
    {
        std::ifstream in(UI_MAIN_FILE, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        file_ = (std::filesystem::temp_directory_path() /
                 ("ui-handler-" + std::to_string(::getpid()) + ".ui")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller loads it.
        std::ofstream(file_, std::ios::binary) << text;
        return file_;
    }

    // Turns the failure of initialise() into its message. Without an exception the result is
    // empty, so a search for the expected words finds nothing and the calling test fails.
    std::string error_of(const std::string& file)
    {
        try {
            ui_->initialise(file);
        } catch (const kive::base_error& e) {
            return e.what();
        }
        return "";
    }

    std::string file_;
};

} // namespace

TEST_F(Broken_Ui_Test, MissingWidgetFailsAtStart)
{
    // The closing quote belongs to the search text, so a longer name that merely starts with
    // BonusText is not hit.
    const std::string file = write_variant("<Static Name=\"BonusText\"", "<Static Name=\"BonusTextOld\"");
    EXPECT_NE(error_of(file).find("BonusText widget not found."), std::string::npos);
}

TEST_F(Broken_Ui_Test, WidgetOfAnotherKindFailsAtStart)
{
    // The name stays and just the kind of widget changes, so the lookup succeeds and the check of
    // the type has to catch it.
    const std::string file =
        write_variant("<Progress Name=\"ExpWin/Progress\"", "<Static Name=\"ExpWin/Progress\"");
    EXPECT_NE(error_of(file).find("ExpWin/Progress widget is not a Progress."), std::string::npos);
}

TEST_F(Broken_Ui_Test, VisibleBannerInTheFileStillShowsBonusTexts)
{
    const std::string file = write_variant("Font=\"msyhbd2\" Color=\"#FFFFE060\" Visible=\"false\"",
                                           "Font=\"msyhbd2\" Color=\"#FFFFE060\" Visible=\"true\"");
    ASSERT_TRUE(ui_->initialise(file));
    // Starting the handler hides the banner whatever the file says.
    EXPECT_FALSE(visible("BonusText"));
    events_.fire(GAMEMAIN_SYSTEMMSG_BONUS, "奖励");
    process_events();
    EXPECT_TRUE(visible("BonusText"));
    EXPECT_EQ(text("BonusText"), "奖励");
    // An empty queue shows that the text went straight to the banner and is not waiting behind one
    // that was visible from the file.
    EXPECT_EQ(ui_->banner_queue_size(), 0u);
}

namespace {

class Ui_Start_Test : public Ui_Fixture {
protected:
    Ui_Start_Test() { build_ui_ = false; }
};

} // namespace

TEST_F(Ui_Start_Test, ConfiguredSoundSettingsAreKeptInRange)
{
    // The root exists after SetUp but the handler has not been initialised yet, so values written
    // here are the ones it starts with.
    kive::Config_Option* options = root_->config_options();
    options->sound_enable = false;
    options->sound_value = 3.0f;
    options->music_enable = true;
    options->music_value = std::nanf("");
    ASSERT_TRUE(ui_->initialise());

    EXPECT_FALSE(ui_->sound_on());
    EXPECT_EQ(ui_->sound_volume(), 1.0f);
    // NaN compares false with everything, so a plain range check can let it through; here it has
    // to come out as full volume, as the 3.0 for the sound does.
    EXPECT_EQ(ui_->music_volume(), 1.0f);
    EXPECT_FALSE(dynamic_cast<kive::Checkbox*>(widget("SettingWin/GameSoundCheck"))->is_checked());
    EXPECT_EQ(dynamic_cast<kive::Slider*>(widget("SettingWin/GameSoundSlider"))->get_value(), 1.0f);
    // The volume is kept at 1 for later while the disabled sound plays at 0.
    EXPECT_EQ(root_->sound_manager()->get_master_volume(), 0.0f);
    EXPECT_EQ(root_->music_manager()->get_master_volume(), 1.0f);
}

// The UI with the real main scene running above it: the scene's tooltip over
// the thunder charge bar, and the mini map after the scene has chosen its
// weather.
#include "ui_fixture.h"

#include "scene/Main_Scene.h"

#include "KiveSceneManager.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetWindow.h"

#include <memory>
#include <string>
#include <vector>

using namespace ui_test;

namespace {

// Runs the real scene under the UI and checks what the player would see. Set-up pushes the scene,
// lets one pass start it, then fires the enter-world event, so both tests begin with the scene
// running and that event handled. One test moves the mouse and looks at which windows show; the
// other reads drawn pixels back, since the picture itself is what must match the scene's weather.
class Ui_Scene_Test : public Ui_Fixture {
protected:
    void SetUp() override
    {
        Ui_Fixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked for here.
        if (HasFatalFailure())
            return;
        scene_ = std::make_unique<Main_Scene>();
        kive::Scene_Manager::singleton()->push_scene(scene_.get());
        pass();  // the scene starts (and chooses its weather)
        events_.fire(PLAYER_ENTER_WORLD);
        process_events();
        pass();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp returned early, and then there is no scene to clean up.
        if (scene_)
            scene_->cleanup();
        scene_.reset();
        Ui_Fixture::TearDown();
    }

    std::unique_ptr<Main_Scene> scene_;
};

} // namespace

TEST_F(Ui_Scene_Test, TooltipShowsExactlyWhileTheMouseIsOverTheChargeBar)
{
    ASSERT_EQ(kive::Scene_Manager::singleton()->get_run_scene(), scene_.get());
    ASSERT_TRUE(visible("ExpWin"));
    EXPECT_FALSE(visible("Tip2"));

    const kive::Rect bar = area_of("ExpWin/Progress");
    const kive::Rect box = area_of("ExpWin");
    struct Case {
        const char* where;
        kive::Point pt;
        bool tip;
    };
    // The rows alternate between shown and hidden, starting from the hidden state checked above,
    // so each move must flip the tooltip and one that sticks fails on the next row.
    const Case cases[] = {
        {"bar centre", centre("ExpWin/Progress"), true},
        {"charge window outside the bar", kive::Point(box.left + 4, box.top + 4), false},
        {"bar left edge", kive::Point(bar.left + 1, bar.top + bar.get_height() / 2), true},
        {"scene", kive::Point(200, 400), false},
        {"bar again", centre("ExpWin/Progress"), true},
        {"tool bar", centre("ToolBar"), false},
    };
    for (const Case& c : cases) {
        move_to(c.pt);
        passes(2);
        EXPECT_EQ(visible("Tip2"), c.tip) << c.where;
        if (c.tip) {
            EXPECT_TRUE(on_top("Tip2")) << c.where;
        }
    }
}

TEST_F(Ui_Scene_Test, MiniMapShowsTheActAndTheWeatherTheSceneChose)
{
    // The scene starts in act 0 with the weather it rolled.
    EXPECT_EQ(text("MiniMapWin/MapName"), "潘帕斯");
    const int weather = scene_->weather();
    ASSERT_GE(weather, 0);
    ASSERT_LT(weather, 3);

    const kive::Rect area = area_of("MiniMapWin/WeatherImage");
    const std::vector<std::uint32_t> shown = draw_and_read(area);
    auto* image = dynamic_cast<kive::Window*>(widget("MiniMapWin/WeatherImage"));
    // Counting the matches, not stopping at the first, also proves that the three pictures differ
    // from each other.
    int matches = 0;
    int matched = -1;
    for (int i = 0; i < 3; ++i) {
        image->set_bk_image("Weath" + std::to_string(i));
        if (draw_and_read(area) == shown) {
            ++matches;
            matched = i;
        }
    }
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(matched, weather);

    // A new roll tells the UI again.
    for (int i = 0; i < 8; ++i) {
        scene_->roll_weather();
        process_events();
        // Puts up a picture that is surely wrong: weather 2 gives (2 + 1) % 3 = 0. The event fired
        // below must then replace it.
        image->set_bk_image("Weath" + std::to_string((scene_->weather() + 1) % 3));
        const std::vector<std::uint32_t> other = draw_and_read(area);
        events_.fire(GAMEMAIN_CHANGE_SCENE_ACT_END, scene_->act_index(), scene_->weather());
        process_events();
        EXPECT_NE(draw_and_read(area), other);
    }
}

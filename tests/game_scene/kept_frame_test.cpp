// A kept frame is the picture a full redraw gives. A table is played through
// all four acts (each act's wipe), rain and snow, risen and struck moles with
// their rewards over the panels, a thunder strike and its banner, and the
// settings window; after every real frame the kept frame is read back and
// the same state drawn again in full, plainly, straight to the window. Not a
// pixel may differ, and the counters must show frames drawn over the last
// and, under rain and snow, frames drawn over the kept picture below them.
#include "scene_fixture.h"

#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"

#include "KiveMouseCursor.h"
#include "KiveRoot.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <cstdint>

namespace scene_test {
namespace {

class Kept_Frame : public Scene_Test {
protected:
    static kive::Render_System_Gl& gl()
    {
        return *dynamic_cast<kive::Render_System_Gl*>(kive::Root::singleton()->render_system());
    }

    // One real frame, compared with a full redraw of what it shows.
    void frame(const char* what, bool at_rest = false)
    {
        frames(1);
        ++frames_;
        const kive::Render_Stats stats = gl().last_frame_stats();
        kept_ += stats.kept_frames;
        kept_below_ += stats.kept_below;
        // Redrawn below the weather in a small part: moles and the hammer.
        if (stats.kept_below && stats.redrawn_pixels < 1024u * 768u / 4u)
            ++small_below_;
        if (at_rest && stats.kept_frames && stats.redrawn_pixels < 1024u * 768u / 4u)
            ++small_at_rest_;
        const std::vector<std::uint32_t> kept = gl().read_kept_frame();
        ASSERT_EQ(kept.size(), 1024u * 768u) << what;
        gl().set_fast_paths(false);
        ASSERT_TRUE(gl().begin_scene());
        gl().clear(0);
        scene().draw();
        kive::Widget_Manager::singleton()->draw();
        if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton())
            cursor->draw();
        const std::vector<std::uint32_t> full = gl().read_pixels(0, 0, 1024, 768);
        gl().end_scene();
        gl().set_fast_paths(true);
        ASSERT_EQ(full.size(), kept.size()) << what;
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            if ((full[i] & 0xFFFFFFu) != (kept[i] & 0xFFFFFFu) && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << what << " (frame " << frames_ << "), first at x " << first % 1024
                              << " y " << first / 1024 << ": " << std::hex << full[first]
                              << " full, " << kept[first] << " kept";
    }
    void play(const char* what, int n, bool at_rest = false)
    {
        for (int i = 0; i < n && !HasFailure(); ++i)
            frame(what, at_rest);
    }
    template <class Condition>
    void play_until(const char* what, Condition condition, int most = 200)
    {
        for (int i = 0; i < most && !condition() && !HasFailure(); ++i)
            frame(what);
    }

    int frames_ = 0;
    unsigned kept_ = 0;
    int small_at_rest_ = 0; // kept frames redrawn in a small part, with little moving
    unsigned kept_below_ = 0;
    int small_below_ = 0;
};

TEST_F(Kept_Frame, EveryFrameOfAPlayedTableIsTheFullRedrawsPicture)
{
    ASSERT_TRUE(gl().keep_frame());
    play("the table at rest", 6, true);
    for (std::uint8_t act = 0; act < 4; ++act) {
        CMD_S_ActChange change{};
        change.cbAct = act;
        ASSERT_TRUE(game_message(SUB_S_ACT_CHANGE, change));
        play("the wipe to the next act", 16);
        if (act == 1)
            scene().rain_layer()->start(2);
        if (act == 2) {
            scene().rain_layer()->stop();
            scene().snow_layer()->start(-1);
        }
        if (act == 3)
            scene().snow_layer()->stop();
        for (int hole : {1, 4, 7}) {
            ASSERT_TRUE(mole_up(OWN_CHAIR, hole, static_cast<std::uint32_t>(act)));
            ASSERT_TRUE(mole_up(OTHER_CHAIR, hole, 1));
        }
        play("moles rising", 8);
        const kive::Point foot = mole_foot(4);
        move_mouse(kive::Point(foot.x + 20.0f, foot.y + 60.0f));
        press();
        frame("the hammer down");
        release();
        play("a strike", 6);
        CMD_S_StrikeResult result{};
        result.wChairID = OTHER_CHAIR;
        result.nKind = 0;
        result.cbCount = 1;
        result.Entries[0].nHole = 1;
        result.Entries[0].nGold = 40;
        ASSERT_TRUE(game_message(SUB_S_STRIKE_RESULT, result));
        ASSERT_TRUE(gold_rage(OTHER_CHAIR, 1040, 20));
        play("a reward over the panel", 10);
        move_mouse(kive::Point(300.0f + 100.0f * act, 300.0f));
        play("the hammer moved", 3);
    }
    // Thunder: full rage, the banner and the charge, the strike and its result.
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 800, 100));
    play_until("the thunder charge",
               [] { return scene().state() == Main_Scene::STATE_THUNDER_READY; });
    move_mouse(kive::Point(600.0f, 500.0f));
    press();
    release();
    play("the thunder strike", 10);
    ASSERT_TRUE(thunder_result(OWN_CHAIR, 3));
    play("the thunder's rewards", 10);
    // The settings window over the table, and gone again.
    kive::Widget* settings = kive::Widget_Manager::singleton()->find_widget("SettingWin");
    ASSERT_NE(settings, nullptr);
    settings->set_visible(true);
    play("the settings window", 6);
    settings->set_visible(false);
    play("the settings window closed", 4);
    // Everything risen goes down; the table is at rest again.
    for (int hole = 0; hole < 9; ++hole) {
        ASSERT_TRUE(mole_gone(OWN_CHAIR, hole));
        ASSERT_TRUE(mole_gone(OTHER_CHAIR, hole));
    }
    play("the moles going", 20);
    play("the table at rest again", 6, true);

    // The path was taken: frames drew over the last one, and with little
    // moving only a small part of it. (How many frames a wipe, a strike or
    // the weather spans, and so how much each redraws, follows the clock.)
    EXPECT_GT(kept_, 0u) << frames_ << " frames";
    EXPECT_GE(small_at_rest_, 3) << frames_ << " frames, " << kept_ << " kept";
    // Under the weather (two acts of it) the picture below was kept, and
    // mostly redrawn only in part.
    EXPECT_GT(kept_below_, 40u) << frames_ << " frames";
    EXPECT_GT(small_below_, 20) << kept_below_ << " drawn over the kept picture below";
}

} // namespace
} // namespace scene_test

// The tool bar as the player uses it: the digit keys choose hammers as the
// buttons' badges show, and the auto-play button shows whether auto play
// runs. The window is drawn for real and read back.
#include "scene_fixture.h"

#include "core/Game_Settings.h"

#include "KiveRoot.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace scene_test {
namespace {

class Tool_Bar : public Scene_Test {
protected:
    // Levels of the hammer requests (201) sent since the last clear.
    std::vector<int> requested_levels()
    {
        std::vector<int> levels;
        for (const Bytes& record : sent_records(SUB_C_HAMMER_LEVEL)) {
            EXPECT_EQ(record.size(), 4u);
            std::int32_t level = -1;
            if (record.size() == 4)
                std::memcpy(&level, record.data(), 4);
            levels.push_back(level);
        }
        return levels;
    }

    static kive::Widget* widget(const char* name) { return kive::Widget_Manager::singleton()->find_widget(name); }

    // The screen rectangle of a widget: left, top (window rows), width, height.
    static SDL_Rect screen_rect(const kive::Widget* w)
    {
        kive::Point at;
        w->get_absolute_position(at);
        const kive::Size& size = w->get_size();
        const kive::Point& hot = w->get_hot();
        const float left = at.x - hot.x * size.width;
        const float bottom = at.y - hot.y * size.height;
        return SDL_Rect{static_cast<int>(left), static_cast<int>(768.0f - bottom - size.height),
                        static_cast<int>(size.width), static_cast<int>(size.height)};
    }

    // The widgets over the scene, drawn into the back buffer; the pixels
    // of one rectangle, rows top down.
    std::vector<std::uint32_t> pixels_of(const SDL_Rect& r)
    {
        auto* gl = dynamic_cast<kive::Render_System_Gl*>(kive::Root::singleton()->render_system());
        EXPECT_NE(gl, nullptr);
        if (!gl || !gl->begin_scene())
            return {};
        gl->clear(0);
        scene().draw();
        kive::Widget_Manager::singleton()->draw();
        std::vector<std::uint32_t> all = gl->read_pixels(0, 0, 1024, 768);
        gl->end_scene();
        std::vector<std::uint32_t> out;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                out.push_back(all[static_cast<std::size_t>(y) * 1024 + x]);
        return out;
    }

    static int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
    {
        int count = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += a[i] != b[i];
        return count;
    }
};

TEST_F(Tool_Bar, TheDigitKeysAskForTheHammersTheBadgesShow)
{
    clear_sent();
    for (int key : {SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6})
        press_key(key);
    for (int key : {SDLK_KP_6, SDLK_KP_1})
        press_key(key);
    EXPECT_EQ(requested_levels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 0}));

    // No hammer has these numbers, and a letter is no hammer.
    clear_sent();
    for (int key : {SDLK_0, SDLK_7, SDLK_9, SDLK_KP_0, SDLK_KP_7, SDLK_a})
        press_key(key);
    EXPECT_TRUE(requested_levels().empty());
    EXPECT_EQ(scene().hammer_level(), 0) << "a request only; the server's 107 changes the hammer";
}

// Each hammer button tells, while the mouse is on it, what the hammer
// costs: a strike, and a plain and a strong mole finished with it.
TEST_F(Tool_Bar, EachHammerButtonTellsWhatTheHammerCosts)
{
    kive::Widget* tip = widget("HammerTip");
    kive::Widget* text = widget("HammerTip/Text");
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(text, nullptr);
    const Game_Settings* settings = Game_Settings::singleton();
    ASSERT_NE(settings, nullptr);
    for (int level = 0; level < 6; ++level) {
        SCOPED_TRACE(level);
        kive::Widget* button = widget(("ToolBar/HammerBtn" + std::to_string(level)).c_str());
        ASSERT_NE(button, nullptr);
        const SDL_Rect r = screen_rect(button);
        move_mouse(kive::Point(r.x + r.w / 2.0f, 768.0f - (r.y + r.h / 2.0f)));
        frames(1);
        ASSERT_TRUE(tip->is_visible());
        const std::int64_t cost = settings->hammer_cost(level);
        const std::string shown = text->get_text();
        EXPECT_NE(shown.find("(键 " + std::to_string(level + 1) + ")"), std::string::npos) << shown;
        EXPECT_NE(shown.find("每击 " + std::to_string(cost) + " 金币"), std::string::npos) << shown;
        EXPECT_NE(shown.find("普通地鼠: 1 击, 共 " + std::to_string(cost) + " 金币"), std::string::npos) << shown;
        EXPECT_NE(shown.find("强壮地鼠: 2 击, 共 " + std::to_string(2 * cost) + " 金币"), std::string::npos) << shown;
        // Over its button, above the tool bar, on top of the other windows.
        kive::Point tip_at;
        tip->get_absolute_position(tip_at);
        EXPECT_NEAR(tip_at.x, r.x + r.w / 2.0f, 1.0f);
        const SDL_Rect t = screen_rect(tip);
        EXPECT_LE(t.y + t.h, r.y + 4) << "the tip does not cover its button";
        kive::Widget* root = kive::Widget_Manager::singleton()->get_root_widget();
        EXPECT_EQ(root->get_child(root->get_child_count() - 1), tip);
    }
    move_mouse(kive::Point(150.0f, 300.0f));
    frames(1);
    EXPECT_FALSE(tip->is_visible());
}

// The button's look follows auto play whichever way it ends: the click
// again, the auto-play time running out, or a strike without the gold.
TEST_F(Tool_Bar, TheAutoPlayButtonIsLitExactlyWhileAutoPlayRuns)
{
    kive::Widget* button = widget("AutoPlayBtn");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->is_visible());
    const SDL_Rect r = screen_rect(button);
    // The mouse rests on the field, so hovering plays no part.
    move_mouse(kive::Point(150.0f, 300.0f));
    const std::vector<std::uint32_t> off = pixels_of(r);

    ASSERT_TRUE(auto_play_duration(60000));
    scene().set_auto_play(true);
    frames(1);
    EXPECT_TRUE(app().ui_handler().auto_play_shown());
    const std::vector<std::uint32_t> on = pixels_of(r);
    EXPECT_GT(differing(off, on), static_cast<int>(on.size()) / 4) << "the lit picture is plainly another one";

    scene().set_auto_play(false);
    frames(1);
    EXPECT_FALSE(app().ui_handler().auto_play_shown());
    EXPECT_EQ(differing(off, pixels_of(r)), 0) << "back to its own picture";

    // The time runs out.
    ASSERT_TRUE(auto_play_duration(50));
    scene().set_auto_play(true);
    frames_until([] { return !scene().is_auto_play(); }, 2000);
    ASSERT_FALSE(scene().is_auto_play());
    EXPECT_FALSE(app().ui_handler().auto_play_shown());

    // Not enough gold for the strike it swings.
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 0, 0));
    ASSERT_TRUE(hammer_level(OWN_CHAIR, 5));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 0));
    rise(4);
    ASSERT_TRUE(auto_play_duration(60000));
    scene().set_auto_play(true);
    EXPECT_TRUE(app().ui_handler().auto_play_shown());
    frames_until([] { return !scene().is_auto_play(); }, 3000);
    ASSERT_FALSE(scene().is_auto_play());
    EXPECT_FALSE(app().ui_handler().auto_play_shown());
}

} // namespace
} // namespace scene_test

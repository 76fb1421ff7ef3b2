// What the main scene does with the game's widgets every frame: the tooltip
// over the experience bar, and the software cursor over any widget.
#include "scene_fixture.h"

#include "KiveMouseCursor.h"
#include "KiveSprite.h"
#include "KiveWidget.h"
#include "KiveRenderWindow.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetManager.h"
#include "KiveWindowEvent.h"

#include <SDL.h>

namespace scene_test {
namespace {

class Widgets : public Scene_Test {
protected:
    static kive::Widget* widget(const char* name) { return kive::Widget_Manager::singleton()->find_widget(name); }

    static kive::Point centre_of(const kive::Widget* w)
    {
        kive::Point at;
        w->get_absolute_position(at);
        const kive::Size& size = w->get_size();
        const kive::Point& hot = w->get_hot();
        return kive::Point(at.x - hot.x * size.width + size.width / 2.0f,
                           at.y - hot.y * size.height + size.height / 2.0f);
    }

    static kive::Widget* root() { return kive::Widget_Manager::singleton()->get_root_widget(); }
};

TEST_F(Widgets, TheTooltipShowsExactlyWhileTheMouseIsOverTheExperienceBar)
{
    kive::Widget* progress = widget("ExpWin/Progress");
    kive::Widget* tip = widget("Tip2");
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(progress->is_visible()) << "the UI shows the bar once the player entered";

    move_mouse(centre_of(progress));
    frames(1);
    ASSERT_EQ(kive::Widget_Manager::singleton()->get_mouse_widget(), progress);
    EXPECT_TRUE(tip->is_visible());
    EXPECT_EQ(root()->get_child(root()->get_child_count() - 1), tip) << "drawn over everything";

    move_mouse(kive::Point(150.0f, 300.0f));
    frames(1);
    EXPECT_FALSE(tip->is_visible());
}

TEST_F(Widgets, OverAWidgetTheSoftwareCursorShowsBesideTheHammer)
{
    kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton();
    move_mouse(kive::Point(150.0f, 300.0f));
    frames(1);
    ASSERT_EQ(kive::Widget_Manager::singleton()->get_mouse_widget(), root());
    EXPECT_FALSE(cursor->is_visible()) << "the hammer is the pointer over the field";
    EXPECT_TRUE(scene().hammer()->is_visible());

    const kive::Point over = centre_of(widget("ExpWin/Progress"));
    move_mouse(over);
    frames(1);
    EXPECT_TRUE(cursor->is_visible());
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().x, cursor->get_position().x);
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().y, cursor->get_position().y);
}

// A button shows its "over" picture only while the pointer is on it: moving
// off it or out of the window ends it.
TEST_F(Widgets, AButtonIsHoveredOnlyWhileThePointerIsOnIt)
{
    auto* cog = dynamic_cast<kive::Button*>(widget("SettingBtn"));
    ASSERT_NE(cog, nullptr);
    ASSERT_TRUE(cog->is_visible());
    move_mouse(centre_of(cog));
    frames(1);
    ASSERT_TRUE(cog->is_hovered());
    move_mouse(kive::Point(150.0f, 300.0f));
    EXPECT_FALSE(cog->is_hovered()) << "moved off the button";

    move_mouse(centre_of(cog));
    ASSERT_TRUE(cog->is_hovered());
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    leave.window.windowID = kive::Window_Event_Utilities::render_window()->window_handle();
    kive::Window_Event_Utilities::dispatch(&leave);
    frames(1);
    EXPECT_FALSE(cog->is_hovered()) << "the pointer left the window";
}

// A press on a window lying over a risen mole is the window's: nothing is
// struck, no gold is spent and the hammer stays up; the same press beside
// the window strikes as before.
TEST_F(Widgets, APressOnAWidgetIsForTheWidgetOnly)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 1));
    rise(4);
    const kive::Point foot = mole_foot(4);
    const kive::Point aim(foot.x + 20.0f, foot.y + 60.0f);

    kive::Widget* box = widget("SettingWin");
    ASSERT_NE(box, nullptr);
    box->set_visible(true);
    // Centre the window on the aim point, whatever its hot spot.
    const kive::Size& size = box->get_size();
    const kive::Point& hot = box->get_hot();
    kive::Point parent_at;
    if (auto* parent = dynamic_cast<kive::Widget*>(box->get_parent()))
        parent->get_absolute_position(parent_at);
    box->set_position(kive::Point(aim.x - parent_at.x + (hot.x - 0.5f) * size.width,
                                  aim.y - parent_at.y + (hot.y - 0.5f) * size.height));
    frames(1);

    struct Case {
        const char* what;
        bool window_shown;
        std::size_t strikes_after;
    } cases[] = {
        {"press on the settings window", true, 0u},
        {"press on the field", false, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->set_visible(c.window_shown);
        move_mouse(aim);
        press();
        EXPECT_EQ(shows(scene().hammer(), "Hammer0_1"), !c.window_shown) << "the hammer goes down only on the field";
        release();
        EXPECT_TRUE(shows(scene().hammer(), "Hammer0_0"));
        EXPECT_EQ(sent_strikes().size(), c.strikes_after);
        EXPECT_EQ(scene().hole(4).active(), c.window_shown);
    }
}

} // namespace
} // namespace scene_test

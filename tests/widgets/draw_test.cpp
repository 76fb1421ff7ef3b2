// The kinds drawn for real on the offscreen driver and read back, and input
// travelling from SDL events through the window procedure and the root's
// loop to a button's "click".
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveFrameListener.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetEdit.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetWindow.h"
#include "KiveWindowEvent.h"
#include "RenderModules/KiveRenderSystemGl.h"

using namespace kive;

namespace {

// The window, the scene geometry and the root frame all take this size, so one scene unit is one
// pixel. Points passed to frame_pixel and the pushed mouse events rely on that and must stay
// inside 128 x 96.
constexpr int width = 128;
constexpr int height = 96;

// Keeps each message as the event, a blank and the widget's name, for example "click Ok". The
// manager is handed its address, so a test takes it off the listeners before it leaves scope.
struct Recorder : Widget_Listener {
    std::vector<std::string> log;
    void on_widget_message(Widget_Massage& m) override
    {
        log.push_back(m.event + " " + m.widget->get_name());
    }
};

class Draw_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are filled in by hand before initialise, which opens the window with them. A
        // size set after that call would come too late for the tests' coordinates.
        root_ = new Root("./no-such-dir/widget-draw.cfg");
        Config_Option* c = root_->config_options();
        c->width = width;
        c->height = height;
        c->geometry_width = width;
        c->geometry_height = height;
        root_->initialise("widget draw test");
        rs_ = root_->render_system();
        // A fatal failure in SetUp skips the test body, but gtest still runs TearDown, so the root
        // is deleted there in either case.
        ASSERT_NE(rs_, nullptr);
        manager_ = Widget_Manager::singleton();
        ASSERT_NE(manager_, nullptr);
        frame_ = new Widget("Frame");
        // With the hot point in the corner the frame starts at the scene's origin, so a child's
        // position is also its scene position.
        frame_->set_hot(Point(0, 0));
        frame_->set_size(Size(width, height));
        manager_->set_root_widget(frame_);
    }

    void TearDown() override
    {
        // The sprite definitions point at textures of the render system, so they go while the root
        // is still alive.
        Sprite_Resource_Manager::singleton()->destroy_all_resource();
        delete root_;
        root_ = nullptr;
    }

    // A sprite definition over a solid texture of one colour.
    void solid_sprite(const std::string& name, std::uint32_t argb)
    {
        Render_Texture* t = rs_->create_texture(name, 16, 16);
        t->ckeck_loaded();
        unsigned* p = t->lock(false, 0, 0, 0, 0);
        // An ASSERT in a helper leaves only the helper: the test goes on without this sprite,
        // already marked as failed.
        ASSERT_NE(p, nullptr);
        // Counts the pixels from the size the texture reports, not from the 16 x 16 asked for, so
        // the colour fills all of that size.
        const int n = static_cast<int>(t->get_size().width * t->get_size().height);
        for (int i = 0; i < n; ++i)
            p[i] = argb;
        t->unlock();
        auto* r = static_cast<Sprite_Resource*>(
            Sprite_Resource_Manager::singleton()->create_resource(name, 0));
        r->set_texture(t);
        r->set_texture_pos(Point(0, 0));
        r->set_texture_size(Size(16, 16));
    }

    // Draws the widgets on black and reads one pixel (scene point, y up),
    // red, green and blue only.
    std::uint32_t frame_pixel(float x, float y)
    {
        auto* gl = dynamic_cast<Render_System_Gl*>(rs_);
        EXPECT_NE(gl, nullptr);
        // The marker returned on failure has a non-zero top byte, while a real result has it
        // masked off. No expected colour can match it by accident.
        if (!gl || !gl->begin_scene())
            return 0xDEADBEEFu;
        gl->clear(0xFF000000u);
        manager_->update(0, 0);
        manager_->draw();
        // The scene counts y upwards and the read counts rows from the top, so scene y 48 becomes
        // row 96 - 1 - 48 = 47. The read comes before end_scene, while the frame is still open.
        const auto pixels =
            gl->read_pixels(static_cast<int>(x), height - 1 - static_cast<int>(y), 1, 1);
        gl->end_scene();
        return pixels.empty() ? 0xDEADBEEFu : (pixels[0] & 0x00FFFFFFu);
    }

    Root* root_ = nullptr;
    Render_System* rs_ = nullptr;
    Widget_Manager* manager_ = nullptr;
    Widget* frame_ = nullptr;
};

TEST_F(Draw_Test, ButtonDrawsTheImageOfItsState)
{
    // Four different colours, so a single pixel tells which image was drawn.
    solid_sprite("Normal", 0xFFFF0000u);
    solid_sprite("Over", 0xFF00FF00u);
    solid_sprite("Push", 0xFF0000FFu);
    solid_sprite("Disabled", 0xFFFFFF00u);
    Button* b = new Button("B");
    b->set_position(Point(64, 48));
    b->set_size(Size(40, 20));
    frame_->insert_child(b);
    b->set_normal_image("Normal");
    b->set_over_image("Over");
    b->set_push_image("Push");

    EXPECT_EQ(frame_pixel(64, 48), 0xFF0000u);
    EXPECT_EQ(frame_pixel(30, 48), 0x000000u); // outside its 40 x 20
    // The handlers are called directly, without the manager's hit test, so an empty point is
    // enough.
    b->on_mouse_enter(Point());
    EXPECT_EQ(frame_pixel(64, 48), 0x00FF00u);
    b->on_mouse_down(Point(), MOUSE_LEFT, 1);
    EXPECT_EQ(frame_pixel(64, 48), 0x0000FFu);
    b->on_mouse_up(Point(), MOUSE_LEFT, 1);
    // Disabled without a disabled image: the usual choice.
    b->set_enabled(false);
    // The release left the button hovered, so the usual choice here is the over image, not the
    // normal one.
    EXPECT_EQ(frame_pixel(64, 48), 0x00FF00u);
    b->set_disabled_image("Disabled");
    EXPECT_EQ(frame_pixel(64, 48), 0xFFFF00u);
    b->set_visible(false);
    EXPECT_EQ(frame_pixel(64, 48), 0x000000u);
}

TEST_F(Draw_Test, WindowBackgroundAndProgressBarCoverTheirAreas)
{
    solid_sprite("Panel", 0xFF808080u);
    solid_sprite("Step", 0xFF00FF00u);
    Window* w = new Window("W");
    // Centred on its position, the window covers x 14 to 114: 20 lies on the panel left of the
    // bar, and 120 lies outside.
    w->set_position(Point(64, 48));
    w->set_size(Size(100, 80));
    w->set_bk_image("Panel");
    frame_->insert_child(w);
    Progress* p = new Progress("P");
    p->set_size(Size(80, 10));
    p->set_step_image("Step");
    // Half of 80 is 40, so the step covers x 24 to 64. No track image is set, so at 70 the
    // window's panel shows through.
    p->set_value(0.5f);
    w->insert_child(p); // centred on the window: x 24..104
    EXPECT_EQ(frame_pixel(20, 48), 0x808080u);
    EXPECT_EQ(frame_pixel(30, 48), 0x00FF00u);  // left half of the bar
    EXPECT_EQ(frame_pixel(70, 48), 0x808080u);  // past the value
    EXPECT_EQ(frame_pixel(120, 48), 0x000000u); // outside the window
}

// Ends the loop after the given number of drawn frames.
struct Frame_Counter : Frame_Listener {
    // Counts down in frame_ended: the first frame leaves 1 and goes on, the second leaves 0 and
    // stops the loop.
    int frames_left = 2;
    bool frame_started(float, float) override { return true; }
    bool frame_rendering(float, float) override { return true; }
    bool frame_ended(float, float) override { return --frames_left > 0; }
};

TEST_F(Draw_Test, InputTravelsFromTheWindowThroughTheLoopToTheWidgets)
{
    Recorder recorder;
    manager_->add_widget_listener(&recorder);
    Button* b = new Button("Ok");
    b->set_position(Point(32, 48));
    b->set_size(Size(40, 20));
    frame_->insert_child(b);
    Edit* edit = new Edit("Name");
    edit->set_position(Point(96, 48));
    edit->set_size(Size(40, 20));
    // Without this flag the edit would drop the three-byte character sent below and keep only the
    // "a".
    edit->set_format(Edit::ES_IME_AVAILABLE);
    frame_->insert_child(edit);

    const Uint32 id = root_->render_window()->window_handle();
    auto push_button = [&](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    // The motion has to come before the press, because a button counts a press only while it is
    // hovered.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id;
    move.motion.x = 32;
    move.motion.y = 40; // window pixels, y down: scene y 56
    SDL_PushEvent(&move);
    push_button(SDL_MOUSEBUTTONDOWN, 32, 40);
    // Released one pixel away from the press, at about scene (33, 55). That is still on the
    // button, which covers x 12 to 52 and y 38 to 58, so it clicks.
    push_button(SDL_MOUSEBUTTONUP, 33, 41);
    // A press on the edit gives it the focus; text arrives byte by byte.
    push_button(SDL_MOUSEBUTTONDOWN, 96, 48);
    push_button(SDL_MOUSEBUTTONUP, 96, 48);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    std::snprintf(text.text.text, sizeof text.text.text, "a\xE4\xB8\xAD");
    SDL_PushEvent(&text);

    Frame_Counter counter;
    root_->add_frame_listener(&counter);
    // Blocks until the counter returns false. The events were queued beforehand, so the loop finds
    // them waiting.
    root_->start_rendering();
    root_->remove_frame_listener(&counter);

    // One entry in all: pressing the edit and typing into it send no message to listeners.
    ASSERT_EQ(recorder.log.size(), 1u);
    EXPECT_EQ(recorder.log[0], "click Ok");
    EXPECT_TRUE(edit->is_focused());
    EXPECT_EQ(edit->get_text(), "a\xE4\xB8\xAD");
    EXPECT_FALSE(manager_->is_left_button_down());
    manager_->remove_widget_listener(&recorder);
}

} // namespace

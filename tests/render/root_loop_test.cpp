// The frame loop with the real window: the running scene and the cursor are
// drawn each frame, and the close button reaches window listeners through
// the message pump.
#include "gl_fixture.h"

#include <SDL.h>

#include "KiveFrameListener.h"
#include "KiveMouseCursor.h"
#include "KiveRenderWindow.h"
#include "KiveScene.h"
#include "KiveSceneManager.h"
#include "KiveSprite.h"
#include "KiveWindowEvent.h"

using namespace render_test;

namespace {

// Reads the back buffer when the scene reaches it, before the frame ends.
class Probe : public kive::Node {
public:
    explicit Probe(kive::Render_System_Gl* rs) : rs_(rs) {}
    void draw() override
    {
        ++draws;
        const auto px = rs_->read_pixels(64, 48, 1, 1);
        centre = px.empty() ? 0 : px[0];
    }
    int draws = 0;
    std::uint32_t centre = 0;

private:
    kive::Render_System_Gl* rs_;
};

class Closer : public kive::Frame_Listener, public kive::Window_Event_Listener {
public:
    explicit Closer(kive::Root* root) : root_(root) {}
    bool frame_started(float, float) override { return true; }
    bool frame_rendering(float, float) override { return true; }
    bool frame_ended(float, float) override
    {
        ++frames;
        if (frames == 3) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            e.window.windowID = root_->render_window()->window_handle();
            SDL_PushEvent(&e);
        }
        return frames < 50; // a safety net: the close should end it first
    }
    void window_moved(kive::Render_Window*) override {}
    void window_focus_change(kive::Render_Window*) override {}
    void window_resized(kive::Render_Window*) override {}
    void window_closed(kive::Render_Window*) override
    {
        closed = true;
        root_->queue_end_rendering();
    }
    void window_event(kive::Input_Event) override {}

    int frames = 0;
    bool closed = false;

private:
    kive::Root* root_;
};

class Root_Loop_Test : public Gl_Fixture {};

TEST_F(Root_Loop_Test, FramesDrawSceneAndCursorUntilTheWindowCloses)
{
    root_->set_fps(0);
    kive::Render_Texture* white = solid_texture("white", 0xFFFFFFFF);
    kive::Scene scene;
    kive::Sprite sprite(white);
    sprite.set_size(kive::Size(128, 96));
    sprite.set_position(kive::Point(64, 48));
    sprite.set_color(kive::Color(0, 128, 255));
    Probe probe(rs_);
    scene.insert_child(&sprite);
    scene.insert_child(&probe);
    kive::Scene_Manager::singleton()->push_scene(&scene);
    kive::Mouse_Cursor::singleton()->get_cursor()->set_texture(white, kive::Point(0, 0),
                                                                kive::Size(4, 4));

    Closer closer(root_);
    root_->add_frame_listener(&closer);
    kive::Window_Event_Utilities::add_event_listener(&closer);
    root_->start_rendering();
    kive::Window_Event_Utilities::remove_event_listener(&closer);
    root_->remove_frame_listener(&closer);

    EXPECT_TRUE(closer.closed);
    EXPECT_GE(closer.frames, 3);
    EXPECT_LT(closer.frames, 50);
    EXPECT_GE(probe.draws, 3);
    EXPECT_RGB_NEAR(probe.centre, 0xFF0080FFu, 1);
    // The scene's sprite and the cursor, in two batches: the cursor's quad
    // comes after the probe flushed the sprite's.
    EXPECT_EQ(rs_->last_frame_stats().quads, 2u);
    EXPECT_EQ(rs_->last_frame_stats().draw_calls, 2u);
    EXPECT_FALSE(root_->render_window()->closed()); // closing only told the listeners
    scene.remove_all_children();
}

} // namespace

// Root with a real (offscreen) window: an inactive window skips the rendering
// phase but keeps the other two phases and the rendering clock going.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveFrameListener.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveScene.h"
#include "KiveSceneManager.h"
#include "test_files.h"

using namespace kive;

namespace {

class Fake_Clock : public Frame_Clock {
public:
    std::uint32_t now = 500;
    std::uint32_t milli_seconds() override { return now; }
    std::uint32_t uptime() override { return now; }
    void sleep(std::uint32_t ms) override { now += ms; }
};

class Phase_Log : public Frame_Listener {
public:
    std::string phases;
    std::vector<float> rendering_deltas;

    bool frame_started(float, float) override
    {
        phases += 's';
        return true;
    }
    bool frame_rendering(float, float delta) override
    {
        phases += 'r';
        rendering_deltas.push_back(delta);
        return true;
    }
    bool frame_ended(float, float) override
    {
        phases += 'e';
        return true;
    }
};

class Counting_Scene : public Scene {
public:
    int initialised = 0;
    int updates = 0;
    bool initialise() override
    {
        ++initialised;
        return true;
    }
    void update(float time, float delta) override
    {
        ++updates;
        Scene::update(time, delta);
    }
};

} // namespace

TEST(Root_Window, InactiveWindowSkipsOnlyTheRenderingPhase)
{
    Root root(core_test::write_file(
        "window.cfg", "[Root]\nFps=40\n[Render]\nWidth=64\nHeight=48\n"
                      "GeometryWidth=64\nGeometryHeight=48\n"));
    root.restore_config();
    Render_Window* window = root.initialise("core test");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(root.render_window(), window);
    EXPECT_EQ(root.get_fps(), 40);

    Fake_Clock clock;
    Phase_Log log;
    Counting_Scene scene;
    root.set_frame_clock(&clock);
    root.add_frame_listener(&log);
    Scene_Manager::singleton()->push_scene(&scene);

    auto frame = [&] {
        clock.now += 25;
        root.render_one_frame();
    };

    frame();
    EXPECT_EQ(log.phases, "sre");
    EXPECT_EQ(scene.initialised, 1);
    EXPECT_EQ(scene.updates, 1);

    window->set_active(false);
    frame();
    frame();
    EXPECT_EQ(log.phases, "sresese");
    EXPECT_EQ(scene.updates, 1); // nothing updated or drawn while inactive

    window->set_active(true);
    frame();
    EXPECT_EQ(log.phases, "sresesesre");
    EXPECT_EQ(scene.updates, 2);
    // The rendering clock kept running while inactive: about one frame, not
    // the whole inactive stretch.
    ASSERT_EQ(log.rendering_deltas.size(), 2u);
    EXPECT_GE(log.rendering_deltas[1], 0.025f);
    EXPECT_LE(log.rendering_deltas[1], 0.027f);

    root.remove_frame_listener(&log);
    root.set_frame_clock(nullptr);
}

// Scene manager: the deferred push, pop and replace, pausing, the thrown
// messages and the screen-to-scene conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveAction.h"
#include "KiveCheck.h"
#include "KiveError.h"
#include "KiveRoot.h"
#include "KiveScene.h"
#include "KiveSceneManager.h"

using namespace kive;

namespace {

// The test scenes append to this log in call order. It is cleared before each test and at the
// start of each frame, so a comparison sees the work of one frame and nothing older.
std::vector<std::string> g_events;

// Writes a line to the log from each of the four callbacks, so a test can compare the exact order
// of calls across scenes. Only update passes on to the base class, which keeps Scene's own
// per-frame work going; the other three replace it.
class Logged_Scene : public Scene {
public:
    explicit Logged_Scene(const std::string& name) { set_name(name); }
    bool initialise() override
    {
        g_events.push_back("init " + get_name());
        return true;
    }
    void cleanup() override { g_events.push_back("cleanup " + get_name()); }
    void update(float time, float delta) override
    {
        g_events.push_back("update " + get_name());
        Scene::update(time, delta);
    }
    void draw() override { g_events.push_back("draw " + get_name()); }
};

// Never reports itself done, so a count that stops rising means the action was no longer stepped,
// not that it finished. The counter belongs to the test and must outlive the action.
class Counting_Action : public Action {
public:
    explicit Counting_Action(int* steps) : steps_(steps) {}
    bool is_done() override { return false; }
    void step(float) override { ++*steps_; }

private:
    int* steps_;
};

class Scene_Manager_Test : public testing::Test {
protected:
    void SetUp() override { g_events.clear(); }

    // One drawn frame; returns what happened in it.
    std::vector<std::string> frame()
    {
        // Cleared first, so that whatever was logged between frames does not show up as part of
        // this one. The result is a copy, which a later frame cannot change.
        g_events.clear();
        manager.draw_scene(1.0f, 0.025f);
        return g_events;
    }

    using Events = std::vector<std::string>;

    Scene_Manager manager;
    Logged_Scene a{"A"}, b{"B"}, c{"C"};
};

// Takes a plain function pointer, so the lambdas passed in cannot capture; the manager and the
// scene reach them as arguments. Only scene_error is turned into text. Any other exception escapes
// and fails the test.
std::string thrown_message(void (*fn)(Scene_Manager&, Scene*), Scene_Manager& m, Scene* s)
{
    try {
        fn(m, s);
    } catch (const scene_error& e) {
        return e.what();
    }
    return "no throw";
}

} // namespace

// A push only fills the next scene, and the running one stays null until a frame is drawn. The
// refused replace must leave the pending A in place.
TEST_F(Scene_Manager_Test, ReplaceBeforeAnyFrameThrows)
{
    manager.push_scene(&a);
    EXPECT_EQ(manager.get_next_scene(), &a);
    EXPECT_EQ(manager.get_run_scene(), nullptr);
    // A scene pending as next does not count as running.
    EXPECT_EQ(thrown_message([](Scene_Manager& m, Scene* s) { m.replace_scene(s); }, manager, &b),
              " no running_scene_");
    EXPECT_EQ(manager.get_next_scene(), &a);
}

// The running scene is not on the stack: with A pushed and drawn, the stack is still empty, so a
// pop throws just as it does on a fresh manager and A goes on running.
TEST_F(Scene_Manager_Test, PopOnEmptyStackThrows)
{
    EXPECT_EQ(thrown_message([](Scene_Manager& m, Scene*) { m.pop_scene(); }, manager, nullptr),
              "no scene in stack");
    manager.push_scene(&a);
    frame();
    EXPECT_EQ(thrown_message([](Scene_Manager& m, Scene*) { m.pop_scene(); }, manager, nullptr),
              "no scene in stack");
    EXPECT_EQ(manager.get_run_scene(), &a);
}

// The stack changes at the call, the running scene at the next frame. Pushing B makes the stack
// size 1 at once while A still runs; the frame then cleans up A before it initialises B.
TEST_F(Scene_Manager_Test, PushPushPopTiming)
{
    manager.push_scene(&a);
    EXPECT_TRUE(g_events.empty()); // nothing happens until the next frame
    EXPECT_EQ(frame(), (Events{"init A", "update A", "draw A"}));
    EXPECT_EQ(manager.get_run_scene(), &a);

    manager.push_scene(&b);
    EXPECT_EQ(manager.get_run_scene(), &a);
    EXPECT_EQ(manager.get_stack_size(), 1);
    EXPECT_EQ(frame(), (Events{"cleanup A", "init B", "update B", "draw B"}));

    manager.pop_scene();
    EXPECT_EQ(manager.get_stack_size(), 0);
    EXPECT_EQ(manager.get_next_scene(), &a);
    // The resumed scene is not initialised again.
    EXPECT_EQ(frame(), (Events{"cleanup B", "update A", "draw A"}));
    // A second frame shows that the switch was used up by the first: no further cleanup or init.
    EXPECT_EQ(frame(), (Events{"update A", "draw A"}));
}

// Replacing B with C does not put B on the stack. The size stays 1, for the A saved by the earlier
// push, so the pop goes from C straight back to A.
TEST_F(Scene_Manager_Test, ReplaceDropsTheRunningScene)
{
    manager.push_scene(&a);
    frame();
    manager.push_scene(&b);
    frame();
    manager.replace_scene(&c);
    EXPECT_EQ(frame(), (Events{"cleanup B", "init C", "update C", "draw C"}));
    EXPECT_EQ(manager.get_stack_size(), 1);
    manager.pop_scene();
    EXPECT_EQ(frame(), (Events{"cleanup C", "update A", "draw A"}));
}

TEST_F(Scene_Manager_Test, PausedManagerFreezesTheSceneAndTheSwitch)
{
    int steps = 0;
    manager.push_scene(&a);
    frame();
    // Added after A has started running, so the one frame that follows takes the count from 0 to
    // 1.
    a.run_action(new Counting_Action(&steps), false);
    frame();
    EXPECT_EQ(steps, 1);

    manager.pause();
    EXPECT_TRUE(manager.is_paused());
    // The request is accepted during the pause but stays pending. Two empty frames show that
    // neither the switch nor A's update, draw or action gets through.
    manager.replace_scene(&b);
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(manager.get_run_scene(), &a);

    manager.resume();
    // The first frame after the pause makes the switch before updating, so A gets no last update
    // and its action no second step.
    EXPECT_EQ(frame(), (Events{"cleanup A", "init B", "update B", "draw B"}));
    EXPECT_EQ(steps, 1); // A no longer runs
}

// With no Root the conversion flips y against a height of 768 and leaves x alone: y 0 becomes 768,
// and y 768 becomes 0.
TEST_F(Scene_Manager_Test, ScreenToSceneWithoutRoot)
{
    const Point p = manager.pt_screen_to_scene(Point(0, 0));
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 768.0f);
    const Point q = manager.pt_screen_to_scene(Point(1024, 768));
    EXPECT_FLOAT_EQ(q.x, 1024.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
}

// Here the manager is the one that can be reached once a Root exists, so the test does without the
// fixture and its own manager.
TEST(Scene_Manager_Root, ScreenToSceneScalesByGeometry)
{
    Root root("unused.cfg");
    Scene_Manager* manager = Scene_Manager::singleton();
    ASSERT_NE(manager, nullptr);
    // Window size, geometry size, then a screen point and its scene point. x is scaled by geometry
    // width over window width; y is scaled likewise and then taken from the geometry height. For
    // 512x384 shown as 1024x768, (256, 192) gives x = 256 * 2 = 512 and y = 768 - 192 * 2 = 384.
    struct Case {
        int width, height, geometry_width, geometry_height;
        Point screen, scene;
    } cases[] = {
        {1024, 768, 1024, 768, Point(0, 0), Point(0, 768)},
        {1024, 768, 1024, 768, Point(100, 68), Point(100, 700)},
        {512, 384, 1024, 768, Point(256, 192), Point(512, 384)},
        {800, 600, 1600, 900, Point(400, 0), Point(800, 900)},
        {800, 600, 1600, 900, Point(0, 600), Point(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.screen.x << ","
                                        << c.screen.y);
        Config_Option options;
        options.width = c.width;
        options.height = c.height;
        options.geometry_width = c.geometry_width;
        options.geometry_height = c.geometry_height;
        // The conversion follows these options, so they must be set before each case is converted.
        root.set_config_options(&options);
        const Point scene = manager->pt_screen_to_scene(c.screen);
        EXPECT_FLOAT_EQ(scene.x, c.scene.x);
        EXPECT_FLOAT_EQ(scene.y, c.scene.y);
        // Converting back must give the starting point, which ties the two directions to the same
        // scale and flip.
        const Point back = manager->pt_scene_to_screen(scene);
        EXPECT_FLOAT_EQ(back.x, c.screen.x);
        EXPECT_FLOAT_EQ(back.y, c.screen.y);
    }
}

namespace {

std::vector<std::string> g_reports;

// The handler is a plain function with no room for state, so it has to write to a file-level list.
void record_report(const char* condition, const char* source)
{
    g_reports.push_back(std::string(condition) + "|" + source);
}

} // namespace

// A null scene is reported, not thrown, and changes nothing: A keeps running, and the refused push
// does not save it on the stack.
TEST_F(Scene_Manager_Test, NullScenesAreRefused)
{
    // The handler is shared by the whole program, so the old one is kept and put back at the end.
    // The checks in between are EXPECTs, which do not leave the test early and so cannot skip
    // that.
    const Check_Report_Handler previous = set_check_report_handler(&record_report);
    g_reports.clear();
    manager.push_scene(nullptr);
    EXPECT_EQ(manager.get_next_scene(), nullptr);
    manager.push_scene(&a);
    frame();
    manager.push_scene(nullptr);
    manager.replace_scene(nullptr);
    EXPECT_EQ(manager.get_stack_size(), 0);
    EXPECT_EQ(frame(), (Events{"update A", "draw A"}));
    // One report for each null call: two pushes and one replace, all with the same condition text
    // and source.
    EXPECT_EQ(g_reports, (std::vector<std::string>(3, "s|SceneManager")));
    set_check_report_handler(previous);
}

// Stepping rules of the timed, instant, composite and eased actions, driven
// through a node's update as the frame loop drives them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KiveActionAnimation.h"
#include "KiveActionComposite.h"
#include "KiveActionEase.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveAnimationResource.h"
#include "KiveNode.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"

using namespace kive;

namespace {

// Steps a node's actions (and deferred calls) once by delta.
void frame(Node& node, float delta) { node.update(0.0f, delta); }

// An arch from the start over (0, 50) and (100, 50) to (100, 0).
Bezier_Config arch()
{
    // The same three points serve as offsets from the start in Action_Bezier_By and as absolute
    // positions in Action_Bezier_To, so the tests below can tell the two readings apart.
    Bezier_Config cfg;
    cfg.first_control = Point(0, 50);
    cfg.second_control = Point(100, 50);
    cfg.end_point = Point(100, 0);
    return cfg;
}

} // namespace

// Reaching the end and leaving the node take two updates. The fourth quarter step puts x at 100
// while the action is still listed, and the fifth finds it done and deletes it without moving the
// node.
TEST(Action_Move, MoveToByQuartersAndDeletedAtFifthUpdate)
{
    Node node;
    node.run_action(new Action_Move_To(1.0f, Point(100, 0)), false);
    const float expected[] = {25, 50, 75, 100};
    for (float x : expected) {
        frame(node, 0.25f);
        EXPECT_FLOAT_EQ(node.get_position().x, x);
        EXPECT_EQ(node.get_action_count(), 1);
    }
    frame(node, 0.25f);
    EXPECT_EQ(node.get_action_count(), 0);
    EXPECT_FLOAT_EQ(node.get_position().x, 100);
}

// The two steps add up to 1.4 s of a 1 s move. The time is cut at the duration, so the node stops
// at (10, 20) instead of running on to (14, 28).
TEST(Action_Move, OvershootClampsToTheEnd)
{
    Node node;
    node.run_action(new Action_Move_By(1.0f, Point(10, 20)), false);
    frame(node, 0.7f);
    EXPECT_FLOAT_EQ(node.get_position().x, 7);
    frame(node, 0.7f);
    EXPECT_FLOAT_EQ(node.get_position().x, 10);
    EXPECT_FLOAT_EQ(node.get_position().y, 20);
}

// The done check comes before the step, so an action with no duration is dropped before it can
// write a position. A zero-length move therefore leaves the node at (5, 5) and does not jump to
// its target.
TEST(Action_Interval, ZeroDurationIsDeletedWithoutUpdate)
{
    Node node;
    node.set_position(Point(5, 5));
    node.run_action(new Action_Move_To(0.0f, Point(100, 100)), false);
    frame(node, 0.1f);
    EXPECT_EQ(node.get_action_count(), 0);
    EXPECT_FLOAT_EQ(node.get_position().x, 5);
}

TEST(Action_Interval, PausedActionDoesNotAdvance)
{
    Node node;
    Action* move = new Action_Move_By(1.0f, Point(10, 0));
    // The second argument adds the action paused. The half second that passes before the resume is
    // not made up later, so the next half second gives x 5, not 10.
    node.run_action(move, true);
    frame(node, 0.5f);
    EXPECT_FLOAT_EQ(node.get_position().x, 0);
    node.resume_action(move);
    frame(node, 0.5f);
    EXPECT_FLOAT_EQ(node.get_position().x, 5);
}

// The first move uses 1 s of the 1.5 s step and hands the remaining 0.5 s to the second, which
// gets half of its way to y 10. The nullptr ends the member list.
TEST(Action_Sequence, LeftoverTimeFlowsIntoTheNextMember)
{
    Node node;
    node.run_action(new Action_Sequence(new Action_Move_By(1, Point(10, 0)),
                                        new Action_Move_By(1, Point(0, 10)), nullptr),
                    false);
    frame(node, 1.5f);
    EXPECT_FLOAT_EQ(node.get_position().x, 10);
    EXPECT_FLOAT_EQ(node.get_position().y, 5);
}

TEST(Action_Sequence, OneLongStepFinishesEveryMember)
{
    Node node;
    node.run_action(new Action_Sequence(new Action_Move_By(1, Point(10, 0)),
                                        new Action_Move_By(1, Point(0, 10)),
                                        new Action_Move_By(1, Point(1, 1)), nullptr),
                    false);
    // One step longer than the whole 3 s still runs the members in turn. The moves are relative,
    // so the ends add up: x is 10 + 0 + 1 and y is 0 + 10 + 1.
    frame(node, 5.0f);
    EXPECT_FLOAT_EQ(node.get_position().x, 11);
    EXPECT_FLOAT_EQ(node.get_position().y, 11);
    frame(node, 0.1f);
    EXPECT_EQ(node.get_action_count(), 0);
}

// Show and hide take no time of their own. The first update shows the node and spends 0.25 s of
// the delay; the second uses up the delay and hides the node within the same update, not one frame
// later.
TEST(Action_Sequence, ShowDelayHide)
{
    Node node;
    node.set_visible(false);
    node.run_action(new Action_Sequence(new Action_Show(), new Action_Delay(0.5f),
                                        new Action_Hide(), nullptr),
                    false);
    frame(node, 0.25f);
    EXPECT_TRUE(node.is_visible());
    frame(node, 0.25f);
    EXPECT_FALSE(node.is_visible());
}

namespace {
struct Recorder {
    std::vector<float> seen_x;
    bool record(Node* node, unsigned data)
    {
        // Packs three facts into one number: x in the units, the scale in the hundreds and the
        // data in the thousands. A wrong sum tells which of them was not yet in place when the
        // call ran.
        seen_x.push_back(node->get_position().x + node->get_scale().width * 100.0f +
                         static_cast<float>(data));
        return true;
    }
};
} // namespace

TEST(Action_Func, RunsInTheSameUpdateAfterTheActionsStepped)
{
    Node node;
    Recorder recorder;
    mem_fn2_t<Recorder, bool, Node*, unsigned> fn(&recorder, &Recorder::record);
    node.run_action(new Action_Sequence(new Action_Move_By(0.5f, Point(10, 0)),
                                        new Action_Func(&fn, 1000), nullptr),
                    false);
    // Added after the sequence, so it is stepped after it. A call made straight from the sequence
    // would see scale 1 and record 1110; the expected 1210 needs the call to wait until both
    // actions have stepped.
    node.run_action(new Action_Scale_To(1.0f, 3.0f), false);
    frame(node, 0.5f);
    // The callable sees the move (x 10) and the later action's scale (2)
    // already applied, plus its data.
    ASSERT_EQ(recorder.seen_x.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.seen_x[0], 10.0f + 200.0f + 1000.0f);
}

TEST(Action_Ease, InAndOutReshapeTime)
{
    // With rate 2, easing in squares the time, 0.5 * 0.5 = 0.25, and easing out takes its square
    // root, 0.7071. Times the 100 units of the move, that gives 25 and 70.71.
    struct Case {
        bool ease_in;
        float expected_x;
    } cases[] = {{true, 25.0f}, {false, 70.7107f}};
    for (const Case& c : cases) {
        Node node;
        Action* move = new Action_Move_To(1, Point(100, 0));
        // The casts give both branches of the conditional the common type Action*, since pointers
        // to two sibling classes have none.
        Action* eased = c.ease_in ? static_cast<Action*>(new Action_Ease_In(move, 2))
                                  : static_cast<Action*>(new Action_Ease_Out(move, 2));
        node.run_action(eased, false);
        frame(node, 0.5f);
        EXPECT_NEAR(node.get_position().x, c.expected_x, 0.01f) << (c.ease_in ? "in" : "out");
        // Half way through, the wrapper is still in the node's list, so it and the move inside it
        // can be looked at here. After the update that follows its end it would be gone.
        EXPECT_EQ(static_cast<Action_Ease*>(eased)->get_inner_action(), move);
    }
}

TEST(Action_Fade, FadeOutAndInSetEveryCornerAlphaKeepingColour)
{
    Node node;
    node.set_color(Color(10, 20, 30, 255));
    node.run_action(new Action_Fade_Out(2.0f), false);
    frame(node, 1.0f);
    // Half of the 2 s fade takes the alpha from 255 to 127.5, which is cut to 127. Red is checked
    // beside it because the fade has to rewrite the alpha without replacing the rest of the
    // colour.
    const Color_Rect& c = node.get_color_rect();
    for (const Color* corner : {&c.bottom_left, &c.bottom_right, &c.top_left, &c.top_right}) {
        EXPECT_EQ(corner->alpha(), 127);
        EXPECT_EQ(corner->red(), 10);
    }
    // The fade out still has a second to run. Left in the list, it would go on writing alpha in
    // the same updates as the fade in.
    node.remove_all_action();
    node.run_action(new Action_Fade_In(1.0f), false);
    frame(node, 0.5f);
    // The alpha was already 127 when the fade in began. Half way it is 127 again, so the fade runs
    // from 0 to 255; starting from the current alpha would give 191.
    EXPECT_EQ(node.get_color_rect().top_right.alpha(), 127);
}

TEST(Action_Scale, ScaleByAddsAndScaleToReaches)
{
    Node node;
    node.set_scale(Size(2, 2));
    // A scale by 1 tells adding from multiplying: 2 + 1 is 3, while a factor of 1 would leave 2.
    node.run_action(new Action_Scale_By(1, 1, 1), false);
    frame(node, 1.0f);
    EXPECT_FLOAT_EQ(node.get_scale().width, 3);
    EXPECT_FLOAT_EQ(node.get_scale().height, 3);
    // Starts from the 3 the last action left. Half way to 0.5 is 1.75. The finished
    // Action_Scale_By is dropped in the same update and does not disturb the result.
    node.run_action(new Action_Scale_To(1, 0.5f), false);
    frame(node, 0.5f);
    EXPECT_FLOAT_EQ(node.get_scale().width, 1.75f);
}

TEST(Action_Rotate, TakesTheShorterWayRound)
{
    const float pi = 3.14159265f;
    Node node;
    node.set_rotation(0.0f);
    node.run_action(new Action_Rorate_To(1, pi), false);
    frame(node, 1.0f);
    // Half a turn is equally long both ways, so either sign is accepted.
    EXPECT_NEAR(std::fabs(node.get_rotation()), pi, 1e-5f);
    // From 0.1 to 2 pi - 0.1 the long way is nearly a full turn, and the short way is 0.2
    // backwards through zero. The result stays at -0.1 and is not wrapped into the range from 0 to
    // 2 pi.
    node.set_rotation(0.1f);
    node.run_action(new Action_Rorate_To(1, 2 * pi - 0.1f), false);
    frame(node, 1.0f);
    EXPECT_NEAR(node.get_rotation(), -0.1f, 1e-5f);
    node.set_rotation(0.0f);
    node.run_action(new Action_Rorate_By(1, pi / 2), false);
    frame(node, 0.5f);
    EXPECT_NEAR(node.get_rotation(), pi / 4, 1e-5f);
}

TEST(Action_Bezier, EndsAtTheEndPointAndToIsAbsolute)
{
    // At half time a cubic curve weighs its control points 0.375 each and its end 0.125. For the
    // arch that is x 37.5 + 12.5 = 50 and y 18.75 + 18.75 = 37.5, which Action_Bezier_By adds to
    // the start at (10, 10).
    const Bezier_Config cfg = arch();
    Node by_node;
    by_node.set_position(Point(10, 10));
    by_node.run_action(new Action_Bezier_By(1, cfg), false);
    frame(by_node, 0.5f);
    EXPECT_FLOAT_EQ(by_node.get_position().x, 10 + 50);
    EXPECT_FLOAT_EQ(by_node.get_position().y, 10 + 37.5f);
    frame(by_node, 0.5f);
    EXPECT_FLOAT_EQ(by_node.get_position().x, 110);

    Node to_node;
    to_node.set_position(Point(10, 10));
    to_node.run_action(new Action_Bezier_To(1, cfg), false);
    frame(to_node, 1.0f);
    EXPECT_FLOAT_EQ(to_node.get_position().x, 100);
    EXPECT_FLOAT_EQ(to_node.get_position().y, 0);
}

// Restarted by a repeat, the absolute path ends at the same absolute point
// every time (a node moved back between the runs follows it again).
TEST(Action_Bezier, ToRepeatedKeepsItsAbsolutePoints)
{
    const Bezier_Config cfg = arch();
    Node node;
    node.set_position(Point(10, 10));
    node.run_action(new Action_Repeat_Forever(new Action_Sequence(
                        new Action_Bezier_To(1, cfg), new Action_Delay(1),
                        new Action_Place(Point(10, 10)), nullptr)),
                    false);
    // Seen from (10, 10) the points lie at x offsets -10, 90 and 90, so half way x is 51.25. The
    // offsets have to be worked out from the absolute points on each restart: taking the start off
    // twice would end the second run at 90.
    for (int run = 0; run < 3; ++run) {
        frame(node, 0.5f);
        // Halfway: start + B(0.5) of the path from (10, 10).
        EXPECT_FLOAT_EQ(node.get_position().x, 10 + 0.375f * 90 + 0.375f * -10 + 0.125f * 90) << run;
        frame(node, 0.5f);
        EXPECT_FLOAT_EQ(node.get_position().x, 100) << run;
        EXPECT_FLOAT_EQ(node.get_position().y, 0) << run;
        frame(node, 1.0f); // the delay, then back to the start
    }
}

TEST(Action_Repeat_Forever, RestartsAndIsDeletedOnlyAfterStop)
{
    Node node;
    // Each pass of a relative move starts where the last one ended, so three passes add up to 30.
    Action* repeat = new Action_Repeat_Forever(new Action_Move_By(1, Point(10, 0)));
    node.run_action(repeat, false);
    for (int i = 0; i < 3; ++i)
        frame(node, 1.0f);
    EXPECT_FLOAT_EQ(node.get_position().x, 30);
    EXPECT_EQ(node.get_action_count(), 1);
    // Stopping makes the repeat count as done. The next update deletes it without another step,
    // and x stays at 30.
    repeat->stop();
    frame(node, 1.0f);
    EXPECT_EQ(node.get_action_count(), 0);
    EXPECT_FLOAT_EQ(node.get_position().x, 30);
}

// A repeated sequence runs its members in order on every pass, and the
// leftover time of one pass flows into the next.
TEST(Action_Repeat_Forever, ARepeatedSequenceRunsItsMembersOnEveryPass)
{
    Node node;
    std::vector<int> calls;
    node.run_action(new Action_Repeat_Forever(new Action_Sequence(
                        new Action_Move_By(1, Point(10, 0)), new Action_Move_By(1, Point(0, 10)),
                        new Action_Place(Point(0, 0)), nullptr)),
                    false);
    // A pass lasts 2 s, as the place takes no time. The 1.0 step goes from 0.5 s to 1.5 s of the
    // second pass, so it finishes the first move and does half of the second in one update.
    const struct {
        float delta, x, y;
    } steps[] = {
        {0.5f, 5, 0}, {0.5f, 10, 0}, {0.5f, 10, 5}, {0.5f, 0, 0}, // back to the start
        {0.5f, 5, 0}, {1.0f, 10, 5}, {0.5f, 0, 0},
    };
    for (const auto& s : steps) {
        frame(node, s.delta);
        EXPECT_FLOAT_EQ(node.get_position().x, s.x);
        EXPECT_FLOAT_EQ(node.get_position().y, s.y);
    }
    EXPECT_EQ(node.get_action_count(), 1);
}

// Key frames shown at their times, and from the first again when a repeat
// restarts the animation.
TEST(Action_Animation, SwitchesFramesAtTheirTimesAndRestartsInARepeat)
{
    // Declared before the sprite, the frames and the animation are destroyed after it, so the
    // action never outlives what it was given pointers to. The texture x of 0, 10 or 20 tells
    // which frame is showing.
    Sprite_Resource frames[3] = {Sprite_Resource("F0"), Sprite_Resource("F1"), Sprite_Resource("F2")};
    Animation_Resource animation("Blink");
    animation.set_duration(1.5f);
    for (int i = 0; i < 3; ++i) {
        frames[i].set_texture_pos(Point(static_cast<float>(10 * i), 0));
        frames[i].set_texture_size(Size(10, 10));
        animation.insert_keyframe(new Animation_Keyframe(&frames[i], 0.5f * static_cast<float>(i)));
    }
    Sprite sprite;
    sprite.run_action(new Action_Repeat_Forever(new Action_Animation(&animation, false)), false);
    // The frames start at 0, 0.5 and 1.0 s, and the duration of 1.5 s gives the last one half a
    // second too. The step that reaches 1.6 s still shows frame 2; the repeat then starts again
    // from zero, so the next 0.2 s step shows frame 0.
    const struct {
        float delta;
        int frame;
    } steps[] = {
        {0.1f, 0}, {0.3f, 0}, {0.2f, 1}, {0.5f, 2}, {0.3f, 2}, // 1.4 s
        {0.2f, 2}, // the end of the pass; the repeat drops the leftover time
        {0.2f, 0}, // the second pass starts from the first frame
        {0.4f, 1}, {0.5f, 2}, {0.5f, 2}, {0.1f, 0},
    };
    int n = 0;
    for (const auto& s : steps) {
        frame(sprite, s.delta);
        EXPECT_FLOAT_EQ(sprite.get_texture_pos().x, static_cast<float>(10 * s.frame)) << "step " << n;
        ++n;
    }
}

// The spawn runs on until its longest member ends at 2 s. The move is over after 1 s and x stays
// at 10, while the scale goes on from 1 to 3 by one unit a second.
TEST(Action_Spawn, MembersRunSideBySideAndTheShorterHoldsItsEnd)
{
    Node node;
    node.run_action(new Action_Spawn(new Action_Move_By(1, Point(10, 0)),
                                     new Action_Scale_To(2, 3.0f), nullptr),
                    false);
    frame(node, 0.5f);
    EXPECT_FLOAT_EQ(node.get_position().x, 5);
    EXPECT_FLOAT_EQ(node.get_scale().width, 1.5f);
    frame(node, 1.0f);
    EXPECT_FLOAT_EQ(node.get_position().x, 10);
    EXPECT_FLOAT_EQ(node.get_scale().width, 2.5f);
    frame(node, 0.5f);
    EXPECT_FLOAT_EQ(node.get_scale().width, 3.0f);
}

TEST(Action_Ownership, NodeDestroyedMidActionFreesCompositesOnce)
{
    // Run under ASan: nested composites are owned once and freed once.
    Node* node = new Node;
    node->run_action(
        new Action_Repeat_Forever(new Action_Sequence(
            new Action_Ease_In(new Action_Move_By(1, Point(1, 1)), 2),
            new Action_Spawn(new Action_Delay(1), new Action_Fade_In(0.5f), nullptr), nullptr)),
        false);
    // Stops inside the first member, so the tree is freed with one member half run and the spawn
    // not yet reached.
    frame(*node, 0.3f);
    // Deletes the whole tree here, so the node's destructor finds an empty action list.
    node->remove_all_action();
    delete node;
}

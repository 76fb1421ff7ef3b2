// The thunder sequence: full rage in state 2, the banner and the 3000 ms
// charge, the thunder strike with every half-risen hole, and the wait for
// the server's thunder result.
#include "scene_fixture.h"

#include "layers/Hammer_Layer.h"
#include "scene/Obj_Monster.h"

#include "KiveSprite.h"

namespace scene_test {
namespace {

class Thunder : public Scene_Test {};

TEST_F(Thunder, FullRageChargesStrikesEveryRisenMoleAndWaitsForTheResult)
{
    // Hole 0 risen, hole 2 exactly half, hole 5 below half, hole 8 already
    // finished: only 0 and 2 are taken.
    for (int hole : {0, 2, 5, 8})
        ASSERT_TRUE(mole_up(OWN_CHAIR, hole, 3));
    rise(0);
    const float half = scene().hole(2).mole()->get_texture_size().height / 2.0f;
    rise(2, half);
    rise(5, half - 5.0f);
    for (int hole : {2, 5}) {
        scene().hole(hole).mole()->remove_all_action();
        kive::Size size = scene().hole(hole).mole()->get_size();
        size.height = hole == 2 ? half : half - 5.0f;
        scene().hole(hole).mole()->set_size(size);
    }
    rise(8);
    scene().hole(8).set_hit_points(0);

    const std::uint32_t full_at = now_ms();
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 500, 100));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_CHARGING);
    EXPECT_EQ(scene().gold(), 500);
    EXPECT_EQ(scene().rage(), 100);
    EXPECT_FALSE(scene().hammer()->is_visible());
    EXPECT_TRUE(shows(scene().hammer(), "HammerThor_1"));
    EXPECT_TRUE(saw_event_starting("UNIT_THUNDER 100"));
    frames(1);
    EXPECT_TRUE(scene().hammer_layer()->banner()->is_visible()) << "the banner plays";

    // Charging: input does nothing and the hammer stays hidden.
    click_at(mole_foot(0) + kive::Point(20.0f, 60.0f));
    EXPECT_TRUE(sent_strikes().empty());
    EXPECT_FALSE(scene().hammer()->is_visible());

    const std::uint32_t waited =
        frames_until([] { return scene().state() == Main_Scene::STATE_THUNDER_READY; }) + (now_ms() - full_at);
    ASSERT_EQ(scene().state(), Main_Scene::STATE_THUNDER_READY);
    EXPECT_GE(now_ms() - full_at, 3000u - 30u) << waited;
    EXPECT_TRUE(scene().hammer()->is_visible());

    // Thunder ready: another full rage does not start the charge again.
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 500, 150));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_READY);

    rise(0);  // it went on rising and sinking while the hammer charged
    const kive::Point at(600.0f, 500.0f);  // far from every mole: no hit area
    move_mouse(at);
    press();
    const std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, STRIKE_KIND_THUNDER);
    EXPECT_EQ(sent[0].count, 2);
    EXPECT_EQ(sent[0].holes, (std::vector<int>{0, 2}));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_RELEASED);
    EXPECT_FLOAT_EQ(scene().shake_angle(), 0.0f);
    for (int hole : {0, 2}) {
        EXPECT_EQ(scene().hole(hole).hit_points(), 0);
        EXPECT_FALSE(scene().hole(hole).active());
    }
    EXPECT_TRUE(scene().hole(5).active());
    kive::Sprite* effect = scene().hammer_layer()->effect();
    EXPECT_FLOAT_EQ(effect->get_position().x, at.x);
    EXPECT_FLOAT_EQ(effect->get_position().y, at.y);
    release();

    // Waiting for the result: no input, no hammer following, no new charge.
    frames(2);
    EXPECT_TRUE(scene().shake_angle() > 0.0f && scene().shake_angle() < Main_Scene::SHAKE_END);
    click_at(kive::Point(100.0f, 100.0f));
    EXPECT_EQ(sent_strikes().size(), 1u);
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().x, at.x) << "the hammer does not follow the mouse";
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 500, 150));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_RELEASED);
    ASSERT_TRUE(thunder_result(OTHER_CHAIR, 1));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_RELEASED) << "another player's thunder";

    ASSERT_TRUE(thunder_result(OWN_CHAIR, 0));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
}

TEST_F(Thunder, RageBelowFullOrAnotherChairsRageStartsNothing)
{
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 10, 99));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
    EXPECT_TRUE(saw_event_starting("UNIT_THUNDER 99"));

    ASSERT_TRUE(gold_rage(OTHER_CHAIR, 77, 100));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
    EXPECT_EQ(scene().gold(), 10) << "another chair's gold is its panel's";
    EXPECT_EQ(scene().rage(), 99);
    EXPECT_FALSE(saw_event_starting("UNIT_THUNDER 100"));
}

TEST_F(Thunder, TheScreenShakesForFortyFrames)
{
    scene().set_shake_angle(0.0f);
    for (int frame = 1; frame <= 40; ++frame) {
        scene().update(0.0f, 0.0f);
        EXPECT_EQ(scene().shake_angle() < Main_Scene::SHAKE_END, frame < 40) << frame;
    }
}

} // namespace
} // namespace scene_test

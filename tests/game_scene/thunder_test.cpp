// The thunder sequence: full rage in state 2, the banner and the 3000 ms
// charge, the thunder strike with every half-risen hole, and the wait for
// the server's thunder result.
#include "scene_fixture.h"

#include "layers/Hammer_Layer.h"
#include "scene/Obj_Monster.h"

#include "core/Game_Logger.h"

#include "layers/Info_Layer.h"

#include "KiveLabel.h"
#include "KiveSprite.h"

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace scene_test {
namespace {

class Thunder : public Scene_Test {
protected:
    // Full rage, the 3000 ms charge, then a thunder strike far from the one
    // risen mole: the scene waits for the server's result.
    void release_thunder()
    {
        ASSERT_TRUE(gold_rage(OWN_CHAIR, 500, 100));
        frames_until([] { return scene().state() == Main_Scene::STATE_THUNDER_READY; });
        ASSERT_EQ(scene().state(), Main_Scene::STATE_THUNDER_READY);
        ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 0));
        rise(4);
        move_mouse(kive::Point(600.0f, 500.0f));
        press();
        release();
        ASSERT_EQ(scene().state(), Main_Scene::STATE_THUNDER_RELEASED);
    }
};

// Whatever its entries hold, the thunder result for the local chair ends
// the wait; entries outside the tables are skipped, the good ones shown.
TEST_F(Thunder, AResultWithBadEntriesStillEndsTheWait)
{
    release_thunder();
    CMD_S_StrikeResult result{};
    result.wChairID = OWN_CHAIR;
    result.nKind = STRIKE_KIND_THUNDER;
    const struct { std::int32_t hole; std::uint8_t level; std::int32_t gold; } entries[] = {
        {9, 0, 1000},   // hole outside 0..8
        {-1, 0, 1000},  // hole outside 0..8
        {3, 6, 1000},   // level outside 0..5
        {4, 255, 1000}, // level outside 0..5
        {2, 0, 2147483647},
        {5, 1, 2147483647},
    };
    for (const auto& e : entries) {
        tagStrikeEntry& entry = result.Entries[result.cbCount++];
        entry.nHole = e.hole;
        entry.cbHammerLevel = e.level;
        entry.nGold = e.gold;
    }
    ASSERT_TRUE(game_message(SUB_S_STRIKE_RESULT, result));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
    // The two good rewards add up past 32 bits: the panel shows the clamped
    // sum, not a wrapped negative number.
    std::vector<std::string> numbers;
    kive::Node* info = scene().info_layer();
    for (int i = 0; i < info->get_child_count(); ++i)
        if (auto* label = dynamic_cast<kive::Label*>(info->get_child(i)))
            if (label->get_text().rfind("+", 0) == 0)
                numbers.push_back(label->get_text());
    const std::string big = "+2147483647";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), big), 3) << "two holes and the clamped panel sum";
    EXPECT_EQ(numbers.size(), 3u) << "the skipped entries show nothing";
}

// No thunder result at all: the wait ends by itself with a Debug record.
TEST_F(Thunder, WithoutAResultTheWaitEndsByItself)
{
    char log_name[] = "/tmp/thunder-wait-XXXXXX";
    const int fd = mkstemp(log_name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        Game_Logger log(log_name);
        release_thunder();
        const std::uint32_t waited =
            frames_until([] { return scene().state() == Main_Scene::STATE_PLAYING; }, 8000);
        EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
        EXPECT_GE(waited, static_cast<std::uint32_t>(THUNDER_RESULT_WAIT_MS) - 100u);
    }
    std::ifstream in(log_name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(log_name);
    EXPECT_NE(text.str().find("Debug: no thunder result within 5000 ms"), std::string::npos) << text.str();

    // A late result changes nothing more.
    ASSERT_TRUE(thunder_result(OWN_CHAIR, 0));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
}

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

// The rage is spent only on moles: a press while none is half risen (the
// field empty, or its mole still low in the hole) sends nothing and keeps
// the thunder armed until a press finds one.
TEST_F(Thunder, APressWithoutARisenMoleKeepsTheThunderArmed)
{
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 500, 100));
    frames_until([] { return scene().state() == Main_Scene::STATE_THUNDER_READY; });
    ASSERT_EQ(scene().state(), Main_Scene::STATE_THUNDER_READY);

    const kive::Point at(600.0f, 500.0f);
    move_mouse(at);
    press();
    release();
    ASSERT_TRUE(mole_up(OWN_CHAIR, 3, 4));
    kive::Sprite* mole = scene().hole(3).mole();
    const float full = mole->get_texture_size().height;
    mole->remove_all_action();
    mole->set_size(kive::Size(mole->get_size().width, full / 2.0f - 8.0f));
    press();
    release();
    EXPECT_TRUE(sent_strikes().empty()) << "no thunder without a risen mole";
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_READY);
    EXPECT_GE(scene().shake_angle(), Main_Scene::SHAKE_END) << "no shake for nothing";
    EXPECT_TRUE(scene().hole(3).active());
    EXPECT_TRUE(shows(scene().hammer(), "HammerThor_0")) << "the thunder hammer is still in hand";

    mole->set_size(kive::Size(mole->get_size().width, full));
    press();
    release();
    const std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, STRIKE_KIND_THUNDER);
    EXPECT_EQ(sent[0].holes, (std::vector<int>{3}));
    EXPECT_EQ(scene().state(), Main_Scene::STATE_THUNDER_RELEASED);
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

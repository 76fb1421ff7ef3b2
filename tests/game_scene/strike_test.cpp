// Strikes with the level hammer through real mouse presses: the hit area,
// the lowest 30 units of a mole, overlapping moles, hit points and the gold
// check.
#include "scene_fixture.h"

#include "scene/Obj_Monster.h"

#include "KiveSprite.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

namespace scene_test {
namespace {

class Strike : public Scene_Test {
protected:
    // The hammer's centre at an offset from a hole's mole foot; the hit area
    // reaches 40 to the left and 30 down from there.
    void click_near(int hole, float dx, float dy)
    {
        const kive::Point foot = mole_foot(hole);
        click_at(kive::Point(foot.x + dx, foot.y + dy));
    }
};

TEST_F(Strike, OnePointMoleIsKnockedOutAndReported)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 1));
    rise(4);
    click_near(4, 20.0f, 60.0f);
    const std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, STRIKE_KIND_HAMMER);
    EXPECT_EQ(sent[0].count, 1);
    EXPECT_EQ(sent[0].holes, std::vector<int>{4});
    const Obj_Monster& h = scene().hole(4);
    EXPECT_EQ(h.hit_points(), 0);
    EXPECT_FALSE(h.active());
    EXPECT_TRUE(shows(h.mole(), "Mole1_10"));
    EXPECT_TRUE(h.mole() != nullptr) << "the sprites stay until the server removes the mole";

    frames(12);  // past the 0.2 s duck: the knocked-out picture
    EXPECT_TRUE(shows(h.mole(), "Mole1_9"));
    EXPECT_TRUE(h.effect()->is_visible()) << "the stars play over the mole";

    click_near(4, 20.0f, 60.0f);
    EXPECT_EQ(sent_strikes().size(), 1u) << "a knocked-out mole cannot be struck again";
}

TEST_F(Strike, TwoPointMoleNeedsTwoStrikesAndOnlyTheSecondIsSent)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 1, 3));
    rise(1);
    click_near(1, 20.0f, 60.0f);
    const Obj_Monster& h = scene().hole(1);
    EXPECT_TRUE(sent_strikes().empty());
    EXPECT_EQ(h.hit_points(), 1);
    EXPECT_TRUE(h.active());
    EXPECT_TRUE(shows(h.mole(), "Mole3_10")) << "the hit animation runs";

    click_near(1, 20.0f, 60.0f);
    const std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, STRIKE_KIND_HAMMER);
    EXPECT_EQ(sent[0].holes, std::vector<int>{1});
    EXPECT_EQ(h.hit_points(), 0);
    EXPECT_FALSE(h.active());
}

TEST_F(Strike, TheLowest30UnitsOfAMoleAreNotStruck)
{
    struct Case {
        const char* what;
        float risen;     // visible height of the mole
        float hammer_y;  // hammer centre above the foot; the hit area is 30 below it
        bool hit;
    };
    const Case cases[] = {
        {"area ends one unit under the band's top", 116.0f, 29.0f, false},
        {"area reaches one unit into the strikable part", 116.0f, 31.0f, true},
        {"mole risen only 30 units", 30.0f, 60.0f, false},
        {"mole risen 45 units", 45.0f, 60.0f, true},
    };
    int hole = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_sent();
        ASSERT_TRUE(mole_up(OWN_CHAIR, hole, 0));
        rise(hole, c.risen);
        // Freeze the rise where it is: only the height matters here.
        scene().hole(hole).mole()->remove_all_action();
        kive::Size size = scene().hole(hole).mole()->get_size();
        size.height = c.risen;
        scene().hole(hole).mole()->set_size(size);
        click_near(hole, 20.0f, c.hammer_y);
        EXPECT_EQ(sent_strikes().size(), c.hit ? 1u : 0u);
        EXPECT_EQ(scene().hole(hole).active(), !c.hit);
        ++hole;
    }
}

TEST_F(Strike, OverlappingMolesTheLowerHoleTakesTheStrike)
{
    // No two holes of the scene map are that close: the mole of hole 6 is
    // put where the mole of hole 2 stands.
    ASSERT_TRUE(mole_up(OWN_CHAIR, 6, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 2, 0));
    rise(6);
    rise(2);
    scene().hole(6).mole()->set_position(mole_foot(2));
    click_near(2, 20.0f, 60.0f);
    std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].holes, std::vector<int>{2});
    EXPECT_TRUE(scene().hole(6).active()) << "one mole per press";

    click_near(2, 20.0f, 60.0f);
    sent = sent_strikes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].holes, std::vector<int>{6});
}

TEST_F(Strike, GoldAgainstTheHammerCost)
{
    // The staged settings make level 2 cost 5 gold.
    ASSERT_TRUE(hammer_level(OWN_CHAIR, 2));
    ASSERT_EQ(scene().hammer_level(), 2);

    ASSERT_TRUE(gold_rage(OWN_CHAIR, 4, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 0));
    rise(4);
    click_near(4, 20.0f, 60.0f);
    EXPECT_TRUE(sent_strikes().empty());
    EXPECT_EQ(scene().hole(4).hit_points(), 1) << "the mole keeps its hit points";
    EXPECT_TRUE(scene().hole(4).active());
    EXPECT_TRUE(saw_event_starting("GAMEMAIN_HITMOLER_ERROR"));

    // The lack-of-gold box now lies over the field; a press on it is the
    // box's, so the player closes it first.
    kive::Widget* box = kive::Widget_Manager::singleton()->find_widget("LackGoldWin");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->is_visible());
    box->set_visible(false);
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 5, 0));
    click_near(4, 20.0f, 60.0f);
    EXPECT_EQ(sent_strikes().size(), 1u) << "gold equal to the cost is enough";
}

// Level 255 is "no hammer": nothing is struck, so a strike is never free.
TEST_F(Strike, WithoutAHammerNothingIsStruck)
{
    ASSERT_TRUE(hammer_level(OWN_CHAIR, HAMMER_LEVEL_NONE));
    ASSERT_EQ(scene().hammer_level(), HAMMER_LEVEL_NONE);
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 1));
    rise(4);
    click_near(4, 20.0f, 60.0f);
    EXPECT_TRUE(sent_strikes().empty());
    EXPECT_EQ(scene().hole(4).hit_points(), 1);
    EXPECT_TRUE(scene().hole(4).active());

    ASSERT_TRUE(hammer_level(OWN_CHAIR, 0));
    click_near(4, 20.0f, 60.0f);
    EXPECT_EQ(sent_strikes().size(), 1u) << "a hammer again strikes again";
}

TEST_F(Strike, NotEnoughGoldSwitchesAutoPlayOff)
{
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 0, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 7, 0));
    rise(7);
    move_mouse(kive::Point(mole_foot(7).x + 20.0f, mole_foot(7).y + 60.0f));
    scene().set_auto_play(true);
    scene().strike(scene().hammer()->get_position());
    EXPECT_FALSE(scene().is_auto_play());
    EXPECT_TRUE(saw_event_starting("GAMEMAIN_HITMOLER_ERROR"));
    EXPECT_TRUE(sent_strikes().empty());
}

TEST_F(Strike, HammerPictureFollowsPressAndRelease)
{
    move_mouse(kive::Point(700.0f, 600.0f));
    press();
    EXPECT_TRUE(shows(scene().hammer(), "Hammer0_1"));
    release();
    EXPECT_TRUE(shows(scene().hammer(), "Hammer0_0"));

    ASSERT_TRUE(hammer_level(OWN_CHAIR, 5));
    EXPECT_TRUE(shows(scene().hammer(), "Hammer5_0"));
    ASSERT_TRUE(hammer_level(OTHER_CHAIR, 3));
    EXPECT_EQ(scene().hammer_level(), 5) << "another chair's hammer is its panel's";

    ASSERT_TRUE(hammer_level(OWN_CHAIR, HAMMER_LEVEL_NONE));
    press();
    release();
    EXPECT_TRUE(shows(scene().hammer(), "Hammer5_0")) << "no picture for a level above 5";
}

TEST_F(Strike, AMissSendsNothing)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 0, 0));
    rise(0);
    click_near(0, 300.0f, 60.0f);
    EXPECT_TRUE(sent_strikes().empty());
    EXPECT_TRUE(scene().hole(0).active());
}

TEST_F(Strike, TheHammerFollowsTheMouse)
{
    move_mouse(kive::Point(333.0f, 444.0f));
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().x, 333.0f);
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().y, 444.0f);
    EXPECT_TRUE(scene().hammer()->is_visible());
}

} // namespace
} // namespace scene_test

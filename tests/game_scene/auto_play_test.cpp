// Auto play: the seek-swing-lift cycle on the lowest half-risen mole, the
// one-second wait when there is none, and the end after its duration.
#include "scene_fixture.h"

#include "scene/Obj_Monster.h"

#include "KiveSprite.h"

namespace scene_test {
namespace {

// Lets auto play run against moles the test raises itself and watches the strikes the scene sends,
// timed with now_ms(). Whether a mole has risen before or after set_auto_play(true) decides
// between an immediate search and the one-second wait. Lower time bounds give 30 ms of slack.
class Auto_Play : public Scene_Test {};

TEST_F(Auto_Play, SeeksTheLowestRisenMoleSwingsAndReports)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 7, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 1, 0));
    // Hole 7 rises before hole 4, so a search that took the first risen mole would pick the wrong
    // one.
    rise(7);
    rise(4);  // hole 1 stays down: hole 4 is the lowest risen one
    const kive::Sprite* mole = scene().hole(4).mole();
    // The aim is below the mole's position by its height over 1.2: a texture 120 high adds 100.
    const kive::Point aim(mole->get_position().x,
                          mole->get_position().y + mole->get_texture_size().height / 1.2f);

    const std::uint32_t on_at = now_ms();
    scene().set_auto_play(true);
    EXPECT_TRUE(scene().is_auto_play());
    frames_until([&] { return !sent_strikes().empty(); }, 3000);
    const std::uint32_t took = now_ms() - on_at;
    std::vector<Sent_Strike> sent = sent_strikes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].holes, std::vector<int>{4});
    EXPECT_GE(took, 200u - 30u) << "the swing comes 200 ms after the move started";
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().x, aim.x);
    EXPECT_FLOAT_EQ(scene().hammer()->get_position().y, aim.y);

    // Mouse presses are not the player's while auto play runs.
    click_at(mole_foot(7) + kive::Point(20.0f, 60.0f));
    EXPECT_EQ(sent_strikes().size(), 1u);

    frames_until([&] { return sent_strikes().size() >= 2; }, 3000);
    sent = sent_strikes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].holes, std::vector<int>{7});
    scene().set_auto_play(false);
    EXPECT_FALSE(scene().is_auto_play());
}

TEST_F(Auto_Play, WithoutATargetItLooksAgainAfterOneSecond)
{
    const std::uint32_t on_at = now_ms();
    // Switched on before the mole is raised, so the first search finds nothing.
    scene().set_auto_play(true);
    ASSERT_TRUE(mole_up(OWN_CHAIR, 3, 0));
    rise(3);
    // Stops at the hammer's first action, so the time measured is the start of the move and not
    // the later strike.
    frames_until([&] { return scene().hammer()->get_action_count() > 0 || !sent_strikes().empty(); }, 3000);
    EXPECT_GE(now_ms() - on_at, 1000u - 30u) << "no search before the second is over";
    frames_until([&] { return !sent_strikes().empty(); }, 3000);
    EXPECT_EQ(sent_strikes().size(), 1u);
    // The one-second wait plus the 200 ms from move to swing.
    EXPECT_GE(now_ms() - on_at, 1200u - 30u);
}

TEST_F(Auto_Play, EndsByItselfAfterItsDuration)
{
    struct Case {
        std::uint32_t duration;
    };
    for (const Case c : {Case{0}, Case{300}}) {
        SCOPED_TRACE(c.duration);
        ASSERT_TRUE(auto_play_duration(c.duration));
        EXPECT_EQ(scene().auto_play_duration(), c.duration);
        // Taken before the switch, so the measured time cannot come out shorter than the real run;
        // for 300 the bound is 270 ms.
        const std::uint32_t on_at = now_ms();
        scene().set_auto_play(true);
        frames(1);
        if (c.duration == 0) {
            EXPECT_FALSE(scene().is_auto_play()) << "a duration of 0 ends it in the first frame";
            continue;
        }
        EXPECT_TRUE(scene().is_auto_play());
        frames_until([] { return !scene().is_auto_play(); }, 3000);
        EXPECT_FALSE(scene().is_auto_play());
        EXPECT_GE(now_ms() - on_at, c.duration - 30u);
    }
}

} // namespace
} // namespace scene_test

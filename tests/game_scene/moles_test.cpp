// Moles rising and leaving through the server's messages 100 and 101.
#include "scene_fixture.h"

#include "scene/Mole_Layer.h"
#include "layers/Star_Layer.h"
#include "scene/Obj_Monster.h"
#include "core/Game_Random.h"

#include "KiveSprite.h"

namespace scene_test {
namespace {

class Moles : public Scene_Test {};

TEST_F(Moles, MoleUpForThisChairBuildsTheMoleWithTheHitPointsOfItsKind)
{
    struct Case {
        std::uint32_t kind;
        int hit_points;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const int hole = static_cast<int>(c.kind);
        ASSERT_TRUE(mole_up(OWN_CHAIR, hole, c.kind));
        const Obj_Monster& h = scene().hole(hole);
        ASSERT_NE(h.mole(), nullptr);
        EXPECT_NE(h.front(), nullptr);
        EXPECT_NE(h.effect(), nullptr);
        EXPECT_TRUE(h.active());
        EXPECT_EQ(h.kind(), c.kind);
        EXPECT_EQ(h.hit_points(), c.hit_points);
        EXPECT_TRUE(shows(h.mole(), "Mole" + std::to_string(c.kind) + "_0"));
        EXPECT_TRUE(shows(h.front(), "HoleBunker0_" + std::to_string(hole)));
        EXPECT_EQ(h.mole()->get_parent(), scene().mole_layer());
        EXPECT_EQ(h.front()->get_parent(), scene().mole_layer());
        EXPECT_EQ(h.effect()->get_parent(), static_cast<kive::Node*>(scene().star_layer()));
        EXPECT_EQ(h.mole()->get_zpos(), hole * 2 - 1000);
        EXPECT_EQ(h.front()->get_zpos(), hole * 2 - 999);
        EXPECT_FLOAT_EQ(h.mole()->get_position().x, mole_foot(hole).x);
        EXPECT_FLOAT_EQ(h.mole()->get_position().y, mole_foot(hole).y);
        // Nothing of it shows, and nothing can be struck, before it rises.
        EXPECT_FLOAT_EQ(h.mole()->get_size().height, 0.0f);
    }
}

TEST_F(Moles, RisesToItsFullHeightAfterItsPause)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 0));
    rise(4);
    const kive::Sprite* mole = scene().hole(4).mole();
    EXPECT_FLOAT_EQ(mole->get_size().height, mole->get_texture_size().height);
}

TEST_F(Moles, MessagesForAnotherChairChangeNothing)
{
    ASSERT_TRUE(mole_up(OTHER_CHAIR, 3, 1));
    EXPECT_EQ(scene().hole(3).mole(), nullptr);

    ASSERT_TRUE(mole_up(OWN_CHAIR, 3, 1));
    ASSERT_TRUE(mole_gone(OTHER_CHAIR, 3));
    EXPECT_NE(scene().hole(3).mole(), nullptr) << "another chair's 101 leaves my mole";
    ASSERT_TRUE(mole_gone(OWN_CHAIR, 3));
    EXPECT_EQ(scene().hole(3).mole(), nullptr);
    EXPECT_EQ(scene().hole(3).front(), nullptr);
    EXPECT_EQ(scene().hole(3).effect(), nullptr);
}

// A mole the server takes away while it shows sinks back into its hole in
// the time of a rise (from where it stands, in its share of that time); it
// cannot be struck on the way down, and its sprites stay, empty, until the
// hole's next mole. Lowering draws nothing from the game's generator, so
// the pauses of later moles stay what the server expects.
TEST_F(Moles, AMoleTheServerLowersSinksInsteadOfVanishing)
{
    const struct {
        const char* what;
        float share;  // of the full height when the 101 arrives
    } cases[] = {{"fully up", 1.0f}, {"half up", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 1));
        Obj_Monster& h = scene().hole(4);
        const float full = h.texture_height();
        rise(4, full * c.share);
        const float from = h.current_height();
        const std::uint32_t state = random_state();
        clear_sent();

        ASSERT_TRUE(mole_gone(OWN_CHAIR, 4));
        EXPECT_EQ(random_state(), state);
        ASSERT_NE(h.mole(), nullptr) << "it does not vanish";
        EXPECT_FALSE(h.active());
        EXPECT_TRUE(h.leaving());
        EXPECT_FLOAT_EQ(h.current_height(), from);

        const std::uint32_t start = now_ms();
        frames(3);
        EXPECT_GT(h.current_height(), 0.0f) << "still going down";
        EXPECT_LT(h.current_height(), from);
        click_at(kive::Point(mole_foot(4).x + 20.0f, mole_foot(4).y + 30.0f));
        EXPECT_TRUE(sent_strikes().empty()) << "a sinking mole is not struck";

        frames_until([&] { return h.current_height() <= 0.0f; }, 2000);
        // On the frame clock: the sink's time, give or take a few frames.
        const int took = static_cast<int>(now_ms() - start);
        const int expected = static_cast<int>(330.0f * from / full);
        EXPECT_NEAR(took, expected, 90) << "ms down";
        frames(60);
        EXPECT_FLOAT_EQ(h.current_height(), 0.0f) << "it stays down";
        ASSERT_NE(h.mole(), nullptr) << "the sprites wait for the next mole";
    }
    // The next mole of the hole replaces it as before.
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 2));
    EXPECT_TRUE(scene().hole(4).active());
    EXPECT_FALSE(scene().hole(4).leaving());
}

// A finished mole goes on with its knock-out when the server lowers it (the
// stars, its fall): the 101 that follows every strike cuts nothing short.
TEST_F(Moles, AFinishedMoleEndsItsKnockOutWhenLowered)
{
    ASSERT_TRUE(mole_up(OWN_CHAIR, 4, 1));
    rise(4);
    click_at(kive::Point(mole_foot(4).x + 20.0f, mole_foot(4).y + 60.0f));
    ASSERT_EQ(sent_strikes().size(), 1u);
    Obj_Monster& h = scene().hole(4);
    ASSERT_TRUE(mole_gone(OWN_CHAIR, 4));
    ASSERT_NE(h.mole(), nullptr);
    frames(12);
    EXPECT_TRUE(shows(h.mole(), "Mole1_9")) << "the knocked-out picture";
    EXPECT_TRUE(h.effect()->is_visible()) << "the stars play";
    EXPECT_GT(h.current_height(), 0.0f);
    frames_until([&] { return h.current_height() <= 0.0f; }, 3000);
    EXPECT_FLOAT_EQ(h.current_height(), 0.0f);
}

TEST_F(Moles, ASecondMoleUpReplacesTheMoleInTheHole)
{
    const int before = scene().mole_layer()->get_child_count();
    ASSERT_TRUE(mole_up(OWN_CHAIR, 2, 0));
    ASSERT_TRUE(mole_up(OWN_CHAIR, 2, 4));
    EXPECT_EQ(scene().mole_layer()->get_child_count(), before + 2) << "one mole and one front";
    EXPECT_EQ(scene().hole(2).kind(), 4u);
    EXPECT_EQ(scene().hole(2).hit_points(), 2);
    ASSERT_TRUE(mole_gone(OWN_CHAIR, 2));
    ASSERT_TRUE(mole_gone(OWN_CHAIR, 2)) << "an empty hole stays empty";
    EXPECT_EQ(scene().mole_layer()->get_child_count(), before);
}

TEST_F(Moles, RefusedRecordsChangeNothing)
{
    struct Case {
        const char* what;
        WORD sub;
        Bytes bytes;
    };
    auto up = [](WORD chair, int hole, std::uint32_t kind) {
        CMD_S_MoleUp r{};
        r.wChairID = chair;
        r.nHole = hole;
        r.dwMoleKind = kind;
        return game_codec::encode(r);
    };
    auto gone = [](WORD chair, int hole) {
        CMD_S_MoleGone r{};
        r.wChairID = chair;
        r.nHole = hole;
        return game_codec::encode(r);
    };
    Bytes short_up = up(OWN_CHAIR, 1, 0);
    short_up.pop_back();
    Bytes long_gone = gone(OWN_CHAIR, 1);
    long_gone.push_back(0);
    const Case cases[] = {
        {"mole up of 11 bytes", SUB_S_MOLE_UP, short_up},
        {"mole up without data", SUB_S_MOLE_UP, Bytes()},
        {"hole 9", SUB_S_MOLE_UP, up(OWN_CHAIR, 9, 0)},
        {"hole -1", SUB_S_MOLE_UP, up(OWN_CHAIR, -1, 0)},
        {"chair 4", SUB_S_MOLE_UP, up(4, 1, 0)},
        {"kind 6", SUB_S_MOLE_UP, up(OWN_CHAIR, 1, 6)},
        {"mole gone of 9 bytes", SUB_S_MOLE_GONE, long_gone},
        {"gone from hole 9", SUB_S_MOLE_GONE, gone(OWN_CHAIR, 9)},
        {"gone from chair 4", SUB_S_MOLE_GONE, gone(4, 1)},
    };
    ASSERT_TRUE(mole_up(OWN_CHAIR, 1, 2));
    const kive::Sprite* mole = scene().hole(1).mole();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(game_message(c.sub, c.bytes));
        EXPECT_EQ(scene().hole(1).mole(), mole);
        EXPECT_EQ(scene().hole(1).kind(), 2u);
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            if (hole != 1) {
                EXPECT_EQ(scene().hole(hole).mole(), nullptr) << hole;
            }
        }
    }
}

TEST_F(Moles, ActChangeEmptiesEveryHole)
{
    for (int hole = 0; hole < MAX_HOLE; ++hole)
        ASSERT_TRUE(mole_up(OWN_CHAIR, hole, 0));
    CMD_S_ActChange change{};
    change.cbAct = 2;
    ASSERT_TRUE(game_message(SUB_S_ACT_CHANGE, change));
    EXPECT_EQ(scene().act_index(), 2);
    for (int hole = 0; hole < MAX_HOLE; ++hole)
        EXPECT_EQ(scene().hole(hole).mole(), nullptr) << hole;

    change.cbAct = 16;
    EXPECT_FALSE(game_message(SUB_S_ACT_CHANGE, change));
    EXPECT_EQ(scene().act_index(), 2);

    // The cloud wipes the new act in; then the weather is rolled for it and
    // the server hears that the transition is over.
    frames_until([&] { return !sent_game_messages().empty(); }, 3000);
    EXPECT_EQ(sent_game_messages(), std::vector<WORD>{SUB_C_ACT_END});
    EXPECT_TRUE(saw_event_starting("GAMEMAIN_CHANGE_SCENE_ACT_END 2 "));
}

} // namespace
} // namespace scene_test

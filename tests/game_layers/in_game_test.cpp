// The layers inside the real game: the main scene's strike result starts the
// reward at its own scene map's mole position, its act change wipes the
// scenery and rolls the weather at the wipe's end, and its scene message
// leaves the invitations of the empty seats blinking.
#include "../game_scene/scene_fixture.h"

#include "layers/Info_Layer.h"
#include "layers/Scene_Back_Layer.h"

#include "KiveLabel.h"
#include "KiveSprite.h"

namespace {

using scene_test::OWN_CHAIR;
using scene_test::OTHER_CHAIR;

class In_Game : public scene_test::Scene_Test {
protected:
    std::vector<kive::Label*> reward_numbers() const
    {
        std::vector<kive::Label*> out;
        Info_Layer* info = scene().info_layer();
        for (int i = 0; i < info->get_child_count(); ++i)
            if (auto* label = dynamic_cast<kive::Label*>(info->get_child(i)))
                if (!label->get_text().empty() && label->get_text()[0] == '+')
                    out.push_back(label);
        return out;
    }

    bool strike_result(WORD chair, int hole, std::int32_t gold)
    {
        CMD_S_StrikeResult result{};
        result.wChairID = chair;
        result.nKind = STRIKE_KIND_HAMMER;
        result.cbCount = 1;
        result.Entries[0].nHole = hole;
        result.Entries[0].nMoleKind = 1;
        result.Entries[0].nGold = gold;
        result.Entries[0].cbHammerLevel = 0;
        return game_message(SUB_S_STRIKE_RESULT, result);
    }
};

TEST_F(In_Game, OwnRewardStartsAboveTheStruckMoleOfTheAct)
{
    ASSERT_NE(scene().info_layer(), nullptr);
    ASSERT_TRUE(strike_result(OWN_CHAIR, 5, 30));
    const std::vector<kive::Label*> numbers = reward_numbers();
    // One over the hole, one over the own panel.
    ASSERT_EQ(numbers.size(), 2u);
    const kive::Point mole = scene().scene_map().mole_position(scene().act_index(), 5);
    EXPECT_FLOAT_EQ(numbers[0]->get_position().x, mole.x);
    EXPECT_FLOAT_EQ(numbers[0]->get_position().y, mole.y + 50);
    EXPECT_EQ(numbers[0]->get_text(), "+30");
    EXPECT_FLOAT_EQ(numbers[1]->get_position().x, 205);

    frames_until([&] { return reward_numbers().empty(); }, 3000);
    EXPECT_TRUE(reward_numbers().empty());
}

TEST_F(In_Game, OtherChairsRewardOnlyAtItsPanel)
{
    ASSERT_TRUE(strike_result(OTHER_CHAIR, 5, 30));
    const std::vector<kive::Label*> numbers = reward_numbers();
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_FLOAT_EQ(numbers[0]->get_position().x, 333);
    EXPECT_FLOAT_EQ(numbers[0]->get_position().y, 664);
}

TEST_F(In_Game, ActChangeWipesAndRollsTheWeatherAtTheEnd)
{
    Scene_Back_Layer* scenery = scene().scenery_layer();
    ASSERT_NE(scenery, nullptr);
    CMD_S_ActChange change{};
    change.cbAct = 2;
    ASSERT_TRUE(game_message(SUB_S_ACT_CHANGE, change));
    EXPECT_TRUE(scenery->is_wiping());
    EXPECT_FALSE(saw_event_starting("GAMEMAIN_CHANGE_SCENE_ACT_END"));

    const std::uint32_t took = frames_until([&] { return !scenery->is_wiping(); }, 4000);
    EXPECT_FALSE(scenery->is_wiping());
    EXPECT_GE(took, 800u);
    frames(1); // the event is delivered in the next frame's event processing
    EXPECT_TRUE(saw_event_starting("GAMEMAIN_CHANGE_SCENE_ACT_END 2"));
    EXPECT_EQ(scenery->act(), 2);
}

TEST_F(In_Game, EmptySeatsBlinkAfterTheSceneMessage)
{
    // The fake hall seats no users: every seat is free.
    Info_Layer* info = scene().info_layer();
    for (int c = 0; c < GAME_PLAYER; ++c) {
        EXPECT_TRUE(info->invitation(c)->is_visible()) << c;
        EXPECT_EQ(info->invitation(c)->get_action_count(), 1) << c;
        EXPECT_FALSE(info->seat_light(c)->is_visible()) << c;
    }
}

} // namespace

// The rest of the server's messages and the hall's callbacks: error codes,
// gold for other chairs, the game scene record, commands the game does not
// know, system texts and the weather choice.
#include "scene_fixture.h"

#include "layers/Snow_Layer.h"

#include "KiveWidget.h"
#include "KiveWidgetManager.h"

#include "Platform/KiveMessageBox.h"

#include <cstdlib>
#include <map>
#include <set>

namespace scene_test {
namespace {

// Hands server records, hall texts and weather rolls straight to the main scene and checks what it
// keeps, what it refuses and which events it fires. The fixture adds nothing, so the expected 1000
// gold, 60000 ms of auto play and act 0 come from Scene_Test::SetUp, which resets the one game
// that the tests share. events() delivers queued events before it returns the recorded list, so a
// check right after a message sees its result.
class Messages : public Scene_Test {};

TEST_F(Messages, ErrorCodes)
{
    struct Case {
        std::int32_t code;
        const char* event;  // null: nothing is fired
    };
    // -5 has an event of its own and -7 is silent; the other negative codes become a system text
    // that carries the number, while zero and positive codes fire nothing.
    const Case cases[] = {
        {-5, "GAMEMAIN_HITMOLER_ERROR"},
        {-7, nullptr},
        {-3, "SHOW_SYSTEM_INFO 操作失败! error = -3 0"},
        {-100, "SHOW_SYSTEM_INFO 操作失败! error = -100 0"},
        {0, nullptr},
        {12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The recorded list grows through the whole loop, so a case is judged by the growth: one
        // entry more, or none. The ASSERT on the size also keeps back() off an empty list.
        const std::size_t before = events().size();
        CMD_S_Error error{c.code};
        EXPECT_TRUE(game_message(SUB_S_ERROR, error));
        const std::vector<std::string>& seen = events();
        if (c.event) {
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back(), c.event);
        } else {
            EXPECT_EQ(seen.size(), before);
        }
    }
}

TEST_F(Messages, WrongSizesAreRefused)
{
    struct Case {
        WORD sub;
        std::size_t size;
    };
    const Case cases[] = {
        {SUB_S_MOLE_UP, 8},       {SUB_S_MOLE_GONE, 12}, {SUB_S_ACT_CHANGE, 3},
        {SUB_S_STRIKE_RESULT, 157}, {SUB_S_STRIKE_RESULT, 11}, {SUB_S_ERROR, 5},
        {SUB_S_GOLD_RAGE, 11},    {SUB_S_AUTO_PLAY, 0},  {SUB_S_HAMMER_LEVEL, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + " with " + std::to_string(c.size) + " bytes");
        // Full rage for this chair, had it been read.
        Bytes bytes(c.size, 0);
        // The guard keeps both writes inside the vector, which is empty for the auto play case.
        // Offsets 0 and 8 are the chair and the rage in a gold and rage record.
        if (c.size >= 12) {
            bytes[0] = OWN_CHAIR;
            bytes[8] = 100;
        }
        EXPECT_FALSE(game_message(c.sub, bytes));
    }
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
    EXPECT_EQ(scene().gold(), 1000);
    EXPECT_EQ(scene().auto_play_duration(), 60000u);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(game_message(150, Bytes(3, 0))) << "unknown sub commands are let through";
}

TEST_F(Messages, GoldAndLevelOfAnotherChairAreOnlyItsPanels)
{
    ASSERT_TRUE(gold_rage(OTHER_CHAIR, 123, 50));
    ASSERT_TRUE(hammer_level(OTHER_CHAIR, HAMMER_LEVEL_NONE));
    EXPECT_EQ(scene().gold(), 1000);
    EXPECT_EQ(scene().rage(), 0);
    EXPECT_EQ(scene().hammer_level(), 0);
    EXPECT_TRUE(events().empty()) << "no UNIT_THUNDER for another chair";

    // 4000000000 is above 2147483647, the largest signed 32-bit value, and would turn into
    // -294967296 if it passed through a signed 32-bit int, on the wire or in the scene's own
    // total.
    ASSERT_TRUE(gold_rage(OWN_CHAIR, 4000000000u, 20));
    EXPECT_EQ(scene().gold(), 4000000000LL) << "gold is unsigned 32-bit on the wire";
    ASSERT_TRUE(auto_play_duration(1234));
    EXPECT_EQ(scene().auto_play_duration(), 1234u);
}

TEST_F(Messages, GameSceneRecord)
{
    EXPECT_FALSE(game_scene(1, 500, 5)) << "game status 5";
    EXPECT_FALSE(game_scene(16)) << "act outside the tables";
    EXPECT_EQ(scene().act_index(), 0);

    CMD_S_GameScene record{};
    const Bytes short_record(sizeof record - 1, 0);
    EXPECT_FALSE(scene().on_game_scene(0, 0, short_record.data(), static_cast<WORD>(short_record.size())));

    events();
    ASSERT_TRUE(game_scene(3, 777, 100));
    EXPECT_EQ(scene().act_index(), 3);
    EXPECT_EQ(scene().auto_play_duration(), 777u);
    // Accepting the record only makes the scene ready; the next frame turns it to playing.
    EXPECT_EQ(scene().state(), Main_Scene::STATE_READY);
    frames(1);
    EXPECT_EQ(scene().state(), Main_Scene::STATE_PLAYING);
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back(), "GAMEMAIN_CHANGE_SCENE_ACT_END 3 " + std::to_string(scene().weather()));
}

// The tool bar marks the local hammer level as 107 reports it; another
// chair's level leaves it alone.
TEST_F(Messages, TheChosenHammerIsMarkedOnTheToolBar)
{
    EXPECT_EQ(app().ui_handler().chosen_hammer(), 0) << "the level the game starts with";
    // The rows build on each other: the second expects 3 because the first row's level still
    // stands. HAMMER_LEVEL_NONE takes the mark away, reported as -1, and level 0 is a real level
    // that brings it back.
    const struct { WORD chair; std::uint8_t level; int marked; } steps[] = {
        {OWN_CHAIR, 3, 3},
        {OTHER_CHAIR, 5, 3},
        {OWN_CHAIR, 5, 5},
        {OWN_CHAIR, HAMMER_LEVEL_NONE, -1},
        {OWN_CHAIR, 0, 0},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(hammer_level(s.chair, s.level));
        EXPECT_EQ(app().ui_handler().chosen_hammer(), s.marked) << "chair " << s.chair << " level " << int(s.level);
    }
}

// Shown in the game's own system-info box, never a blocking message box.
TEST_F(Messages, UnknownMainCommandIsShownAndNotConsumed)
{
    // Static, so the handler can reach it without a capture; it outlives the test body, hence the
    // clear() for a repeated run.
    static std::vector<std::string> boxes;
    boxes.clear();
    auto previous = kive::platform::set_message_log_handler(
        [](const char* caption, const char* text) { boxes.push_back(std::string(caption ? caption : "") + "|" + text); });
    CMD_Command command{77, 1};
    const unsigned char byte = 0;
    EXPECT_FALSE(scene().on_socket_message(&command, &byte, 1));
    CMD_Command frame{MDM_GAME_FRAME, 100};
    EXPECT_FALSE(scene().on_socket_message(&frame, &byte, 1)) << "frame messages are the channel's";
    // The previous handler is put back before the checks, and nothing above returns early, so a
    // failed check cannot leave this one installed for later tests.
    kive::platform::set_message_log_handler(previous);
    EXPECT_TRUE(boxes.empty()) << "no blocking box: " << (boxes.empty() ? "" : boxes[0]);
    frames(1);
    EXPECT_TRUE(saw_event_starting("SHOW_SYSTEM_INFO 77 0"));
    kive::Widget* info = kive::Widget_Manager::singleton()->find_widget("SytemInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->is_visible());
    info->set_visible(false);
}

TEST_F(Messages, SystemTextBecomesAnEvent)
{
    scene().on_system_message("bonus!");
    EXPECT_TRUE(saw_event_starting("GAMEMAIN_SYSTEMMSG_BONUS bonus!"));
    scene().on_system_message("\xB7\xD6");  // GBK from the hall
    EXPECT_EQ(events().back(), "GAMEMAIN_SYSTEMMSG_BONUS 分");
}

// Snow falls in every act with a winter picture, the repeated ones too, and
// there it falls for the rain rolls as well (rain never falls on snow); a
// beach gets rain where the dice chose snow: the shares of 300 rolls.
TEST_F(Messages, SnowFallsOnlyInTheWinterActs)
{
    struct Case {
        std::uint8_t act;
        bool snow_possible;
        int min_rain;  // of 300 rolls
        int max_rain;
    };
    // A max_rain of 0 is how the winter rows forbid rain. Acts 2 and 6 must get rain in at least
    // half of the 300 rolls, acts 0 and 12 in at least 80.
    for (const Case c : {Case{0, false, 80, 300}, Case{1, true, 0, 0}, Case{2, false, 150, 300},
                         Case{3, true, 0, 0}, Case{5, true, 0, 0}, Case{6, false, 150, 300}, Case{7, true, 0, 0},
                         Case{12, false, 80, 300}, Case{15, true, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.act));
        ASSERT_TRUE(game_scene(c.act));
        std::srand(1234);
        std::map<int, int> seen;
        for (int i = 0; i < 300; ++i) {
            scene().roll_weather();
            ++seen[scene().weather()];
            ASSERT_EQ(events().back(),
                      "GAMEMAIN_CHANGE_SCENE_ACT_END " + std::to_string(c.act) + " " +
                          std::to_string(scene().weather()));
            // Compared after each roll and in both directions: a roll away from snow must also
            // stop the layer.
            ASSERT_EQ(scene().snow_layer()->is_running(), scene().weather() == Main_Scene::WEATHER_SNOW);
        }
        EXPECT_EQ(seen[Main_Scene::WEATHER_SNOW] > 0, c.snow_possible);
        EXPECT_GE(seen[Main_Scene::WEATHER_RAIN], c.min_rain);
        EXPECT_LE(seen[Main_Scene::WEATHER_RAIN], c.max_rain);
        if (c.snow_possible) {
            EXPECT_GE(seen[Main_Scene::WEATHER_SNOW], 150) << "the rain rolls snow too";
        }
        EXPECT_GT(seen[Main_Scene::WEATHER_CLEAR], 0);
    }
}

TEST_F(Messages, GarbageOfEverySizeIsRefusedOrHandledWithoutHarm)
{
    std::uint32_t seed = 12345;
    // A generator of its own repeats the same bytes in each run and does not touch std::rand. The
    // top byte is taken because the low bits of such a generator repeat after short periods.
    auto next_byte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 24);
    };
    // Indexed by sub minus SUB_S_MOLE_UP. The 0 in fourth place is never read, as the strike
    // result is judged by its largest size instead.
    const std::size_t exact[] = {12, 8, 4, 0, 4, 12, 4, 8};  // 100..107; 103 varies
    for (WORD sub = SUB_S_MOLE_UP; sub <= SUB_S_HAMMER_LEVEL; ++sub) {
        for (std::size_t size = 0; size <= 160; ++size) {
            for (int round = 0; round < 4; ++round) {
                Bytes bytes(size);
                for (unsigned char& b : bytes)
                    b = next_byte();
                // Chairs: this player's moles, everybody else's gold and rage
                // (a full rage of this player would start the thunder).
                if (size >= 2) {
                    // Rounds 0 and 2 of the two mole messages go to this player; round 3 names
                    // chair 9, which is off the table, and the rest go to the other chair. The
                    // second byte is the high half of the chair number and stays 0.
                    const bool own = (sub == SUB_S_MOLE_UP || sub == SUB_S_MOLE_GONE) && round % 2 == 0;
                    bytes[0] = static_cast<unsigned char>(own ? OWN_CHAIR : (round == 3 ? 9 : OTHER_CHAIR));
                    bytes[1] = 0;
                }
                const bool accepted = game_message(sub, bytes);
                const bool wrong_size = sub == SUB_S_STRIKE_RESULT ? size > sizeof(CMD_S_StrikeResult)
                                                                   : size != exact[sub - SUB_S_MOLE_UP];
                // Only these lengths have a fixed answer. Random content of an allowed length may
                // be accepted or refused, so there the test merely asks that the game survives it.
                if (wrong_size) {
                    ASSERT_FALSE(accepted) << sub << " " << size;
                }
            }
        }
    }
    EXPECT_NE(scene().state(), Main_Scene::STATE_THUNDER_CHARGING);
    frames(1);
}

} // namespace
} // namespace scene_test

// What the main scene puts on the seat panels: players entering and leaving,
// the game scene record, and other chairs' gold and hammers.
#include "scene_fixture.h"

#include "layers/Info_Layer.h"
#include "../game_channel/fake_hall.h"

#include "KiveLabel.h"
#include "KiveSprite.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

#include <cstring>

namespace scene_test {
namespace {

class Seats : public Scene_Test {
protected:
    static Info_Layer& panels() { return *scene().info_layer(); }
    static std::string name_of(int chair) { return panels().name_label(chair)->get_text(); }
    static std::string gold_of(int chair) { return panels().gold_label(chair)->get_text(); }

    static tagUserData user(const char* nick, long long score, BYTE status)
    {
        tagUserData data;
        std::memset(&data, 0, sizeof data);
        std::strncpy(data.szNickName, nick, sizeof data.szNickName - 1);
        data.lScore = score;
        data.cbUserStatus = status;
        return data;
    }
};

TEST_F(Seats, APlayerEntersAndLeaves)
{
    tagUserData player = user("Ann", 4321, 2);
    scene().on_user_enter(&player, 3, 0);
    EXPECT_EQ(name_of(3), "Ann");
    EXPECT_EQ(gold_of(3), "4321");
    EXPECT_TRUE(panels().hammer_icon(3)->is_visible());
    EXPECT_TRUE(shows(panels().hammer_icon(3), "Hammer0_0"));
    EXPECT_TRUE(panels().mole_icon(3)->is_visible());

    scene().on_user_leave(&player, 3, 0);
    EXPECT_EQ(name_of(3), "");
    EXPECT_EQ(gold_of(3), "");
    EXPECT_FALSE(panels().hammer_icon(3)->is_visible());
    EXPECT_FALSE(panels().mole_icon(3)->is_visible());
}

// The local player's own record names him in the head window too; another
// player's record does not.
TEST_F(Seats, TheOwnRecordFiresTheUnitName)
{
    // The hall's records, as the channel gets them (user 7 is the game's).
    hall_packet(3, 1, hall_test::Fake_Hall::user_record(9, 3, 3, 2, "Bob"));
    EXPECT_EQ(name_of(3), "Bob");
    EXPECT_FALSE(saw_event_starting("UNIT_NAME"));

    hall_packet(3, 1, hall_test::Fake_Hall::user_record(7, 3, OWN_CHAIR, 2, "Maximilian_Winterbottom"));
    EXPECT_TRUE(saw_event_starting("UNIT_NAME 1 Maximilian_Winterbottom")) << ::testing::PrintToString(events());
    kive::Widget* head = kive::Widget_Manager::singleton()->find_widget("CharHeadWin/CharName");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->get_text(), "Maximili...") << "shortened as the head window does";
    EXPECT_EQ(name_of(OWN_CHAIR).substr(name_of(OWN_CHAIR).size() - 3), "...") << "and on the panel";
}

// The player's own face is on his panel from the moment he sits down, and
// a five-character Chinese name (ten GBK bytes from the hall) is shown
// whole in the head window.
TEST_F(Seats, TheOwnSeatShowsTheOwnFaceAndTheWholeChineseName)
{
    // "欧阳锤子手" in the hall's GBK, then one character more.
    hall_packet(3, 1, hall_test::Fake_Hall::user_record(7, 3, OWN_CHAIR, 2, "\xC5\xB7\xD1\xF4\xB4\xB8\xD7\xD3\xCA\xD6"));
    kive::Widget* head = kive::Widget_Manager::singleton()->find_widget("CharHeadWin/CharName");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->get_text(), "欧阳锤子手");
    EXPECT_EQ(name_of(OWN_CHAIR), "欧阳锤子手");
    kive::Sprite* own = panels().mole_icon(OWN_CHAIR);
    EXPECT_TRUE(own->is_visible());
    EXPECT_TRUE(shows(own, "CharHeadBk")) << "the head window's own face";

    hall_packet(3, 1, hall_test::Fake_Hall::user_record(7, 3, OWN_CHAIR, 2,
                                                        "\xC5\xB7\xD1\xF4\xB4\xB8\xD7\xD3\xCA\xD6\xCD\xF5"));
    EXPECT_EQ(head->get_text(), "欧阳锤子...");

    hall_packet(3, 1, hall_test::Fake_Hall::user_record(9, 3, 3, 2, "Bob"));
    EXPECT_FALSE(shows(panels().mole_icon(3), "CharHeadBk")) << "another player's pad is his moles'";
}

TEST_F(Seats, ChineseNicknamesFromTheHallAreShownAsTheirCharacters)
{
    // "张三" in the hall's GBK code page.
    tagUserData player = user("\xD5\xC5\xC8\xFD", 1, 2);
    scene().on_user_enter(&player, 0, 0);
    EXPECT_EQ(name_of(0), "张三");
    scene().on_user_leave(&player, 0, 0);
}

TEST_F(Seats, WatchersAndChairsOutsideTheTableChangeNoPanel)
{
    tagUserData watcher = user("Bob", 99, 4);
    scene().on_user_enter(&watcher, 0, 1);
    EXPECT_EQ(name_of(0), "");
    scene().on_user_enter(&watcher, 7, 0);  // no such panel: nothing happens
    scene().on_user_leave(&watcher, 7, 0);
    EXPECT_EQ(gold_of(0), "");
}

TEST_F(Seats, GameSceneFillsEveryPanel)
{
    CMD_S_GameScene record{};
    record.cbAct = 0;
    for (int chair = 0; chair < GAME_PLAYER; ++chair) {
        record.cbHammerLevel[chair] = HAMMER_LEVEL_NONE;
        record.lGold[chair] = SEAT_GOLD_NONE;
    }
    record.cbHammerLevel[0] = 3;
    record.lGold[0] = 500;
    ASSERT_TRUE(gold_rage(2, 55, 0));
    const Bytes bytes = game_codec::encode(record);
    ASSERT_TRUE(scene().on_game_scene(100, 0, bytes.data(), static_cast<WORD>(bytes.size())));
    EXPECT_TRUE(shows(panels().hammer_icon(0), "Hammer3_0"));
    EXPECT_EQ(gold_of(0), "500");
    EXPECT_EQ(name_of(0), "") << "nobody sits there in the channel's table";
    EXPECT_EQ(gold_of(2), "55") << "all bits set: the panel keeps what it showed";
}

TEST_F(Seats, OtherChairsGoldAndHammerReachTheirPanels)
{
    ASSERT_TRUE(gold_rage(OTHER_CHAIR, 777, 10));
    EXPECT_EQ(gold_of(OTHER_CHAIR), "777");
    ASSERT_TRUE(hammer_level(OTHER_CHAIR, 4));
    EXPECT_TRUE(panels().hammer_icon(OTHER_CHAIR)->is_visible());
    EXPECT_TRUE(shows(panels().hammer_icon(OTHER_CHAIR), "Hammer4_0"));
    ASSERT_TRUE(hammer_level(OTHER_CHAIR, HAMMER_LEVEL_NONE));
    EXPECT_FALSE(panels().hammer_icon(OTHER_CHAIR)->is_visible());
}

} // namespace
} // namespace scene_test

// The input manager's queue, key and button state, conversion to scene
// coordinates and listener calls, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveInputManager.h"
#include "KiveMouseCursor.h"
#include "KiveSceneManager.h"

namespace {

// Feeds events to an input manager and checks what a recording listener hears, which keys and
// buttons count as down, and where positions end up. event builds an entry for push_input,
// process_input hands the queued entries on, and the handle_ calls skip the queue. Log_Listener
// turns calls into short texts, so that order and arguments can be compared as one list of
// strings. The fixture is built afresh for each test.
class Log_Listener : public kive::Input_Listener {
public:
    std::vector<std::string> log;
    kive::Point last;
    kive::Input_Manager* remove_self_from = nullptr;

    void key_char(int c) override { log.push_back("char " + std::to_string(c)); }
    void key_down(kive::Key_Code k) override { log.push_back("down " + std::to_string(k)); }
    void key_up(kive::Key_Code k) override { log.push_back("up " + std::to_string(k)); }
    void mouse_move(const kive::Point& p) override
    {
        last = p;
        log.push_back("move");
        // Leaves while the manager is still calling its listeners, which is the case
        // ListenersMayLeaveWhileCalled needs.
        if (remove_self_from)
            remove_self_from->remove_input_listener(this);
    }
    void mouse_down(const kive::Point& p, kive::Mouse_ButtonID b, int n) override
    {
        last = p;
        log.push_back("mdown " + std::to_string(b) + " " + std::to_string(n));
    }
    void mouse_up(const kive::Point& p, kive::Mouse_ButtonID b, int n) override
    {
        last = p;
        log.push_back("mup " + std::to_string(b) + " " + std::to_string(n));
    }
    void mouse_wheel(const kive::Point&, int d) override { log.push_back("wheel " + std::to_string(d)); }
    void user_input(unsigned) override { log.push_back("user"); }
};

// One number fills key, character and wheel delta, so the same helper serves key and wheel events:
// -2 with EVENT_MOUSE_WHEEL is heard as "wheel -2".
kive::Input_Event event(int type, float x = 0, float y = 0, int key = 0)
{
    kive::Input_Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.key = key;
    e.character = key;
    e.wheel_delta = key;
    return e;
}

class Input_Manager_Test : public ::testing::Test {
protected:
    kive::Scene_Manager scenes_; // 1024 x 768 on a 1024 x 768 window without a root
    // Not passed to input_, yet a queued move changes its position. Declared before input_, it is
    // built earlier and destroyed later.
    kive::Mouse_Cursor cursor_;
    kive::Input_Manager input_;
    Log_Listener listener_;

    void SetUp() override
    {
        const kive::Rect area(0, 0, 1024, 768);
        cursor_.set_constraint_area(&area);
        input_.add_input_listener(&listener_);
    }
};

TEST_F(Input_Manager_Test, QueuedEventsAreHandledInOrderInSceneCoordinates)
{
    // Window y runs down and scene y runs up in an area 768 high, so y 0 becomes 768, which the
    // cursor's area limits to 767, and y 68 becomes 700.
    input_.push_input(event(kive::EVENT_MOUSE_MOVE, 0, 0));
    // A double click is heard as a mouse_down with count 2, hence "mdown 1 2" for the right
    // button.
    input_.push_input(event(kive::EVENT_RIGHT_DOUBLE, 100, 68));
    // An unknown type must add nothing to the log and must not hold up the events behind it.
    input_.push_input(event(99));
    input_.push_input(event(kive::EVENT_RIGHT_UP, 100, 68));
    input_.push_input(event(kive::EVENT_MOUSE_WHEEL, 0, 0, -2));
    EXPECT_TRUE(listener_.log.empty()); // queued until processed
    input_.process_input();
    EXPECT_EQ(listener_.log,
              (std::vector<std::string>{"move", "mdown 1 2", "mup 1 1", "wheel -2"}));
    EXPECT_FLOAT_EQ(listener_.last.x, 100.0f);
    EXPECT_FLOAT_EQ(listener_.last.y, 700.0f);
    // The move put the cursor at the top edge, just inside the area.
    EXPECT_FLOAT_EQ(cursor_.get_position().y, 767.0f);
    kive::Input_Event e;
    input_.pop_input(e);
    EXPECT_EQ(e.type, kive::EVENT_NONE);
}

TEST_F(Input_Manager_Test, KeyAndButtonState)
{
    struct Case {
        int type;
        int key;
        bool down_after;
    };
    // The rows share one manager and depend on their order, as each up row releases the key
    // pressed by the row before. The last row, 254, is the highest code expected to keep state;
    // 255 is tried below as out of range.
    const Case cases[] = {
        {kive::EVENT_KEY_DOWN, kive::KEY_A, true},
        {kive::EVENT_KEY_UP, kive::KEY_A, false},
        {kive::EVENT_SYS_KEY_DOWN, kive::KEY_MENU, true},
        {kive::EVENT_SYS_KEY_UP, kive::KEY_MENU, false},
        {kive::EVENT_KEY_DOWN, 254, true},
    };
    for (const Case& c : cases) {
        input_.push_input(event(c.type, 0, 0, c.key));
        input_.process_input();
        EXPECT_EQ(input_.is_key_down(c.key), c.down_after) << c.key;
    }
    // Out-of-range codes reach the listeners but change no state.
    listener_.log.clear();
    input_.handle_key_down(255);
    input_.handle_key_down(-1);
    EXPECT_EQ(listener_.log, (std::vector<std::string>{"down 255", "down -1"}));
    EXPECT_FALSE(input_.is_key_down(255));
    EXPECT_FALSE(input_.is_key_down(-1));

    input_.handle_mouse_down(0, 0, kive::MOUSE_LEFT, 1);
    input_.handle_mouse_down(0, 0, kive::MOUSE_MIDDLE, 1);
    EXPECT_TRUE(input_.is_left_button_down());
    EXPECT_TRUE(input_.is_middle_button_down());
    EXPECT_FALSE(input_.is_right_button_down());
    // Releasing one button must leave the others as they were, so middle is still down afterwards.
    input_.handle_mouse_up(0, 0, kive::MOUSE_LEFT, 1);
    EXPECT_FALSE(input_.is_left_button_down());
    EXPECT_TRUE(input_.is_middle_button_down());
}

TEST_F(Input_Manager_Test, ListenersMayLeaveWhileCalled)
{
    Log_Listener second;
    listener_.remove_self_from = &input_;
    // Added after listener_, which removes itself during the first move. If that removal upset the
    // walk over the listeners, second could miss the move, but its log must show both.
    input_.add_input_listener(&second);
    input_.handle_mouse_move(1, 1);
    input_.handle_mouse_move(2, 2);
    EXPECT_EQ(listener_.log, (std::vector<std::string>{"move"}));
    EXPECT_EQ(second.log, (std::vector<std::string>{"move", "move"}));
    input_.add_input_listener(nullptr); // null entries are skipped
    input_.handle_key_char(65);
    EXPECT_EQ(second.log.back(), "char 65");
}

} // namespace

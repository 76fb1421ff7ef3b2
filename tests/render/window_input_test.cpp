// SDL events, pushed as the system would deliver them, reach the input
// listeners as the engine's events in scene coordinates, and the window's
// listeners in window pixels, in that order.
#include "gl_fixture.h"

#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "KiveInputManager.h"
#include "KiveMouseCursor.h"
#include "KiveRenderWindow.h"
#include "KiveWindowEvent.h"

using namespace render_test;

namespace {

// The two ints hold whatever the callback was given: a key code, a button and its click count, a
// wheel amount or a 0/1 flag. The defaults leave unused fields at zero, so an entry can be pushed
// as just {"user"} or {"move", p}.
struct Recorded {
    Recorded(std::string w, kive::Point p = kive::Point(), int a_ = 0, int b_ = 0)
        : what(std::move(w)), pt(p), a(a_), b(b_)
    {
    }
    std::string what;
    kive::Point pt;
    int a;
    int b;
};

// Both listener interfaces write into one log in call order, so an entry's index is its order of
// arrival. The fixture holds two of these, one per interface, to keep the two streams apart.
class Recorder : public kive::Input_Listener, public kive::Window_Event_Listener {
public:
    std::vector<Recorded> log;

    void key_char(int c) override { log.push_back({"char", kive::Point(), c}); }
    void key_down(kive::Key_Code k) override { log.push_back({"down", kive::Point(), k}); }
    void key_up(kive::Key_Code k) override { log.push_back({"up", kive::Point(), k}); }
    void mouse_move(const kive::Point& p) override { log.push_back({"move", p}); }
    void mouse_down(const kive::Point& p, kive::Mouse_ButtonID b, int n) override
    {
        // b is the click count as the listener sees it: 1 for a single click, 2 for a double one.
        log.push_back({"mouse_down", p, b, n});
    }
    void mouse_up(const kive::Point& p, kive::Mouse_ButtonID b, int n) override
    {
        log.push_back({"mouse_up", p, b, n});
    }
    void mouse_wheel(const kive::Point& p, int d) override { log.push_back({"wheel", p, d}); }
    void user_input(unsigned) override { log.push_back({"user"}); }

    void window_moved(kive::Render_Window*) override { log.push_back({"moved"}); }
    void window_focus_change(kive::Render_Window* w) override
    {
        // Records 1 for a null window. window_closed uses the opposite sense and records 1 for a
        // window that is not null.
        log.push_back({"focus", kive::Point(), w == nullptr});
    }
    void window_resized(kive::Render_Window*) override { log.push_back({"resized"}); }
    void window_closed(kive::Render_Window* w) override
    {
        log.push_back({"closed", kive::Point(), w != nullptr});
    }
    void window_event(kive::Input_Event e) override
    {
        // The event type lands in a, so a test can collect a run of events as a list of ints.
        log.push_back({"window_event", kive::Point(e.x, e.y), e.type, e.key});
    }
};

// Tests build SDL events stamped with the window's id, queue them through push(), then call pump()
// and read the logs. input_ is registered for every test, window_listener_ only by the tests that
// add it.
class Window_Input_Test : public Gl_Fixture {
protected:
    void SetUp() override
    {
        // Has to come first, because root_ is used on the next line.
        Gl_Fixture::SetUp();
        window_ = root_->render_window();
        id_ = window_->window_handle();
        // Drop whatever the driver queued while the window was made.
        kive::Window_Event_Utilities::message_pump();
        // Runs before input_ is registered, so leftover input never reaches its log and the exact
        // size checks in the tests hold.
        kive::Input_Manager::singleton()->process_input();
        kive::Input_Manager::singleton()->add_input_listener(&input_);
    }

    void TearDown() override
    {
        // Also runs for tests that never added the listener. The registration is static while the
        // listener is a member of the fixture, so it must not outlive the test.
        kive::Window_Event_Utilities::remove_event_listener(&window_listener_);
        Gl_Fixture::TearDown();
    }

    // SDL copies the event into its queue, so a local event may go out of scope afterwards.
    // SDL_PushEvent gives 1 on success, 0 if a filter dropped the event and a negative value on
    // error. A failed ASSERT leaves only this helper; the calling test carries on.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

    // x and y are window pixels with y running down, as SDL reports them, not scene coordinates.
    void button(Uint32 type, Uint8 which, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id_;
        e.button.button = which;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }

    // mod is the modifier state at the time of the event. It is not derived from earlier key
    // events, so a test holding Alt passes KMOD_LALT each time.
    void key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = id_;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }

    // which is the SDL_WINDOWEVENT_* subtype; the outer event type is the same for all of them.
    void window_event(Uint8 which)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id_;
        e.window.event = which;
        push(e);
    }

    // Pumps and handles the queued input as one pass of the frame loop does.
    void pump()
    {
        // Both steps are needed: the pump takes the events from SDL, and process_input delivers
        // the input that was cached meanwhile. Only a test that turns caching off can do with the
        // pump alone.
        EXPECT_TRUE(kive::Window_Event_Utilities::message_pump());
        kive::Input_Manager::singleton()->process_input();
    }

    kive::Render_Window* window_ = nullptr;
    // Goes into the windowID of the events built here. An event with another id is ignored, as the
    // last test shows.
    unsigned id_ = 0;
    Recorder input_;
    Recorder window_listener_;
};

TEST_F(Window_Input_Test, MouseEventsArriveInSceneCoordinates)
{
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id_;
    move.motion.x = 32;
    move.motion.y = 24;
    push(move);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 32, 24);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 32, 24);
    pump();
    // The exact count also shows that no other callback, such as user_input, was called for these
    // events.
    ASSERT_EQ(input_.log.size(), 3u);
    EXPECT_EQ(input_.log[0].what, "move");
    EXPECT_FLOAT_EQ(input_.log[0].pt.x, 32.0f);
    EXPECT_FLOAT_EQ(input_.log[0].pt.y, 96.0f - 24.0f); // y up
    EXPECT_EQ(input_.log[1].what, "mouse_down");
    EXPECT_EQ(input_.log[1].a, kive::MOUSE_LEFT);
    EXPECT_EQ(input_.log[1].b, 1);
    EXPECT_EQ(input_.log[2].what, "mouse_up");
    EXPECT_FALSE(kive::Input_Manager::singleton()->is_left_button_down());
    // The cursor keeps the same flipped position as the events: 96 - 24 = 72.
    EXPECT_FLOAT_EQ(kive::Mouse_Cursor::singleton()->get_position().y, 72.0f);
}

TEST_F(Window_Input_Test, CursorStaysInsideTheGeometry)
{
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id_;
    move.motion.x = 0;
    move.motion.y = 0;
    push(move);
    pump();
    // The top edge maps to y = 96, which lies outside the area.
    EXPECT_FLOAT_EQ(kive::Mouse_Cursor::singleton()->get_position().x, 0.0f);
    // Held to the last whole unit inside the height, 96 - 1 = 95, while x = 0 is already in range
    // and stays.
    EXPECT_FLOAT_EQ(kive::Mouse_Cursor::singleton()->get_position().y, 95.0f);
}

TEST_F(Window_Input_Test, DoubleClicksAndButtons)
{
    // clicks is what SDL reports and expected_clicks what the listener should get. An expected
    // count of 0 means that no mouse_down arrives at all.
    struct Case {
        Uint8 button;
        Uint8 clicks;
        int expected_button;
        int expected_clicks;
    };
    const Case cases[] = {
        {SDL_BUTTON_LEFT, 2, kive::MOUSE_LEFT, 2},
        {SDL_BUTTON_RIGHT, 2, kive::MOUSE_RIGHT, 2},
        {SDL_BUTTON_RIGHT, 3, kive::MOUSE_RIGHT, 1},   // a third click starts anew
        {SDL_BUTTON_MIDDLE, 1, kive::MOUSE_MIDDLE, 1},
        {SDL_BUTTON_MIDDLE, 2, kive::MOUSE_MIDDLE, 0}, // no middle double click: nothing
        {SDL_BUTTON_MIDDLE, 3, kive::MOUSE_MIDDLE, 1},
    };
    for (const Case& c : cases) {
        input_.log.clear();
        button(SDL_MOUSEBUTTONDOWN, c.button, 10, 10, c.clicks);
        pump();
        if (c.expected_clicks == 0) {
            EXPECT_TRUE(input_.log.empty()) << int(c.button) << " x" << int(c.clicks);
            // The release is sent here too, so the next case starts with the button up. The
            // mouse_up it may log is removed by the clear() at the top of the loop.
            button(SDL_MOUSEBUTTONUP, c.button, 10, 10, c.clicks);
            pump();
            continue;
        }
        ASSERT_EQ(input_.log.size(), 1u);
        EXPECT_EQ(input_.log[0].what, "mouse_down");
        EXPECT_EQ(input_.log[0].a, c.expected_button);
        EXPECT_EQ(input_.log[0].b, c.expected_clicks);
        button(SDL_MOUSEBUTTONUP, c.button, 10, 10, c.clicks);
        pump();
    }
}

TEST_F(Window_Input_Test, WheelCountsWholeNotches)
{
    // Fractions are cut toward zero: -0.5 gives 0, not -1. The event is still delivered with that
    // 0, which is why one log entry is expected in each round.
    const float amounts[] = {2.0f, -0.5f, -1.0f};
    const int expected[] = {2, 0, -1};
    for (int i = 0; i < 3; ++i) {
        input_.log.clear();
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id_;
        e.wheel.preciseY = amounts[i];
        // SDL carries the amount twice, as a float and as whole notches, so both fields are filled
        // consistently.
        e.wheel.y = static_cast<Sint32>(amounts[i]);
        e.wheel.mouseX = 64;
        e.wheel.mouseY = 48;
        push(e);
        pump();
        ASSERT_EQ(input_.log.size(), 1u);
        EXPECT_EQ(input_.log[0].what, "wheel");
        EXPECT_EQ(input_.log[0].a, expected[i]);
        EXPECT_FLOAT_EQ(input_.log[0].pt.x, 64.0f);
        // Pixel row 48 is the middle of the 96 rows, so the flip maps it to itself: 96 - 48 = 48.
        EXPECT_FLOAT_EQ(input_.log[0].pt.y, 48.0f);
    }
}

TEST_F(Window_Input_Test, KeysBecomeVirtualKeysAndCharacters)
{
    // Key events and text are separate in SDL. Pressing A gives only a "down"; its character comes
    // from the text event pushed next.
    key(SDL_KEYDOWN, SDLK_a);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id_;
    SDL_strlcpy(text.text.text, "a\xC3\xA9", sizeof text.text.text); // "a", then e-acute in UTF-8
    push(text);
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_LEFT);
    pump();
    // Text arrives one UTF-8 byte at a time, so the two-byte e-acute gives 0xC3 and 0xA9 as two
    // positive values. Backspace yields character 8 with no text event, while the left arrow
    // yields only its key code, 37.
    const std::vector<std::pair<std::string, int>> expected = {
        {"down", 0x41}, {"char", 'a'}, {"char", 0xC3}, {"char", 0xA9}, {"up", 0x41},
        {"down", 0x08}, {"char", 8},   {"down", 37},
    };
    ASSERT_EQ(input_.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(input_.log[i].what, expected[i].first) << i;
        EXPECT_EQ(input_.log[i].a, expected[i].second) << i;
    }
    // No key-up was pushed for Backspace, so it still counts as held, whereas A was released.
    EXPECT_TRUE(kive::Input_Manager::singleton()->is_key_down(kive::KEY_BACK));
    EXPECT_FALSE(kive::Input_Manager::singleton()->is_key_down(kive::KEY_A));
}

TEST_F(Window_Input_Test, AltGivesSystemKeysAndSwallowsItsCharacter)
{
    // The window listener is needed here because the split into system and ordinary keys shows in
    // the event type, which the input callbacks do not carry.
    kive::Window_Event_Utilities::add_event_listener(&window_listener_);
    key(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    key(SDL_KEYUP, SDLK_RETURN, KMOD_LALT);
    // Sent without the Alt modifier, since Alt itself is going up, yet it must still come out as a
    // system key-up.
    key(SDL_KEYUP, SDLK_LALT);
    pump();
    std::vector<int> types;
    for (const Recorded& r : window_listener_.log)
        types.push_back(r.a);
    EXPECT_EQ(types, (std::vector<int>{kive::EVENT_SYS_KEY_DOWN, kive::EVENT_SYS_KEY_DOWN,
                                       kive::EVENT_SYS_KEY_UP, kive::EVENT_SYS_KEY_UP}));
    // Key state follows system keys too; no character for Alt+Enter.
    ASSERT_EQ(input_.log.size(), 4u);
    // Entry 0 is the press of Alt itself, so Enter is entry 1.
    EXPECT_EQ(input_.log[1].what, "down");
    EXPECT_EQ(input_.log[1].a, kive::KEY_RETURN);
}

TEST_F(Window_Input_Test, InputManagerHearsFirstThenWindowListeners)
{
    root_->set_cache_input(false); // handled inside the pump, so the order shows
    std::vector<std::string> order;
    // Both listeners write their name into one shared vector, as two separate logs could not show
    // which was called first.
    struct Ordered : Recorder {
        std::vector<std::string>* order;
        std::string name;
        void mouse_move(const kive::Point&) override { order->push_back(name); }
        void window_event(kive::Input_Event) override { order->push_back(name); }
    };
    Ordered in;
    in.order = &order;
    in.name = "input";
    Ordered win;
    win.order = &order;
    win.name = "window";
    // The fixture's input_ stays registered as well, but it writes to its own log and leaves order
    // alone.
    kive::Input_Manager::singleton()->add_input_listener(&in);
    kive::Window_Event_Utilities::add_event_listener(&win);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = id_;
    push(move);
    EXPECT_TRUE(kive::Window_Event_Utilities::message_pump());
    // Both listeners are locals, so they are unregistered before the test returns and they are
    // destroyed.
    kive::Window_Event_Utilities::remove_event_listener(&win);
    kive::Input_Manager::singleton()->remove_input_listener(&in);
    EXPECT_EQ(order, (std::vector<std::string>{"input", "window"}));
}

TEST_F(Window_Input_Test, CaptionPressStartsADragScaledToTheWindow)
{
    // Geometry 128 x 96 on a 128 x 96 window; caption is the top 30 units.
    window_->set_caption_rect(kive::Rect(0, 0, 128, 30));
    // Row 10 is inside the 30-unit caption, and at this size one unit is one pixel.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 10);
    pump();
    EXPECT_TRUE(window_->draging_caption());
    // The drag remembers where in the window the press happened, here x = 100.
    EXPECT_FLOAT_EQ(kive::Window_Event_Utilities::drag_caption_delta_.x, 100.0f);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 10);
    pump();
    EXPECT_FALSE(window_->draging_caption());
    // Row 40 is below the caption, so this press is an ordinary click.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 40);
    pump();
    EXPECT_FALSE(window_->draging_caption());
    // Not pumped here; the next pump handles it ahead of the press queued after it.
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 40);

    // Half the geometry's size: the caption shrinks to the top 15 pixels.
    rs_->set_geometry_width(256);
    rs_->set_geometry_height(192);
    // The scale is now 96 / 192 = 0.5. Row 20 would be inside 30 unscaled units but is past the 15
    // pixels that remain, so a hit test without scaling would start a drag here.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 20);
    pump();
    EXPECT_FALSE(window_->draging_caption());
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 100, 20);
    // The width shrinks too, from 128 units to 64 pixels, so the press uses x = 60 along with y =
    // 12 to be inside both limits.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 60, 12);
    pump();
    EXPECT_TRUE(window_->draging_caption());
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 60, 12);
    pump();
}

TEST_F(Window_Input_Test, WindowEventsReachTheListeners)
{
    kive::Window_Event_Utilities::add_event_listener(&window_listener_);
    window_->set_deactivated_on_focus_change(true);
    // Both events wait in the queue for one pump, so the log order checked below is the order in
    // which they were pushed.
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    window_event(SDL_WINDOWEVENT_CLOSE);
    pump();
    EXPECT_FALSE(window_->active());
    EXPECT_FALSE(window_->closed()); // closing only tells the listeners
    ASSERT_EQ(window_listener_.log.size(), 2u);
    EXPECT_EQ(window_listener_.log[0].what, "focus");
    EXPECT_EQ(window_listener_.log[0].a, 1); // with a null window
    EXPECT_EQ(window_listener_.log[1].what, "closed");
    EXPECT_EQ(window_listener_.log[1].a, 1); // with the render window
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    EXPECT_TRUE(window_->active());

    // Without the deactivated setting, focus loss keeps the window active.
    window_->set_deactivated_on_focus_change(false);
    // The window was active again after the focus gain above, so the check below shows that this
    // loss changes nothing.
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    EXPECT_TRUE(window_->active());
}

TEST_F(Window_Input_Test, MinimiseAndRestoreTellTheListeners)
{
    kive::Window_Event_Utilities::add_event_listener(&window_listener_);
    // These events only announce a change; the window itself is not asked to minimise. Each one
    // reaches the listeners as a single window_resized call.
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    window_event(SDL_WINDOWEVENT_RESTORED);
    pump();
    ASSERT_EQ(window_listener_.log.size(), 2u);
    EXPECT_EQ(window_listener_.log[0].what, "resized");
    EXPECT_EQ(window_listener_.log[1].what, "resized");
}

TEST_F(Window_Input_Test, EventsOfOtherWindowsAreIgnored)
{
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // Any id other than the window's own will do. If this motion were let through, the log would
    // hold two entries.
    e.motion.windowID = id_ + 100;
    push(e);
    pump();
    EXPECT_EQ(input_.log.size(), 1u);
    // The press for the own window was handled and no release followed, so the button is still
    // down.
    EXPECT_TRUE(kive::Input_Manager::singleton()->is_left_button_down());
}

} // namespace

// KiveInputManager: queues the window's input events, converts their positions
// to scene coordinates, keeps key and button state and calls the registered
// input listeners.
#include "KiveInputManager.h"

#include <algorithm>

#include "KiveMouseCursor.h"
#include "KiveRoot.h"
#include "KiveSceneManager.h"
#include "KiveWindowEvent.h"

namespace kive {

// Events enter through push_input and wait in one queue. process_input drains that queue in
// arrival order, converts each position to scene coordinates and picks a handler by event type.
// The key, button and cursor handlers update the stored state first and call the listeners
// afterwards, so a listener that asks is_key_down already sees the new state.
Input_Manager::Input_Manager() = default;
Input_Manager::~Input_Manager() = default;

// With caching on, or without a Root, the event stays queued until process_input or pop_input is
// called.
void Input_Manager::push_input(Input_Event event)
{
    queue_.push_back(event);
    Root* root = Root::singleton();
    if (root && !root->get_cache_input())
        process_input();
}

// Hands out the oldest event without dispatching it: key state and listeners are untouched, and
// the position stays unconverted. On an empty queue only the type is written.
void Input_Manager::pop_input(Input_Event& event)
{
    if (queue_.empty()) {
        event.type = EVENT_NONE;
        return;
    }
    event = queue_.front();
    queue_.pop_front();
}

void Input_Manager::process_input()
{
    while (!queue_.empty()) {
        // The event is copied and removed before dispatch because a listener may push another one,
        // which can re-enter this loop; the current event must not be found again.
        Input_Event event = queue_.front();
        queue_.pop_front();
        Point pt(event.x, event.y);
        // Without a Scene_Manager the position passes through unconverted.
        if (Scene_Manager* scenes = Scene_Manager::singleton())
            pt = scenes->pt_screen_to_scene(pt);
        switch (event.type) {
        case EVENT_KEY_DOWN:
        case EVENT_SYS_KEY_DOWN: handle_key_down(event.key); break;
        case EVENT_KEY_UP:
        case EVENT_SYS_KEY_UP: handle_key_up(event.key); break;
        case EVENT_CHAR: handle_key_char(event.character); break;
        case EVENT_LEFT_DOWN:
            Window_Event_Utilities::capture_mouse();
            handle_mouse_down(pt.x, pt.y, MOUSE_LEFT, 1);
            break;
        case EVENT_RIGHT_DOWN:
            Window_Event_Utilities::capture_mouse();
            handle_mouse_down(pt.x, pt.y, MOUSE_RIGHT, 1);
            break;
        case EVENT_MIDDLE_DOWN:
            Window_Event_Utilities::capture_mouse();
            handle_mouse_down(pt.x, pt.y, MOUSE_MIDDLE, 1);
            break;
        // A double click arrives as its own event and is a press with a count of 2, so it sets the
        // button bit too. The release after it still reports 1.
        case EVENT_LEFT_DOUBLE:
            Window_Event_Utilities::capture_mouse();
            handle_mouse_down(pt.x, pt.y, MOUSE_LEFT, 2);
            break;
        case EVENT_RIGHT_DOUBLE:
            Window_Event_Utilities::capture_mouse();
            handle_mouse_down(pt.x, pt.y, MOUSE_RIGHT, 2);
            break;
        case EVENT_LEFT_UP: handle_mouse_up(pt.x, pt.y, MOUSE_LEFT, 1); break;
        case EVENT_RIGHT_UP: handle_mouse_up(pt.x, pt.y, MOUSE_RIGHT, 1); break;
        case EVENT_MIDDLE_UP: handle_mouse_up(pt.x, pt.y, MOUSE_MIDDLE, 1); break;
        case EVENT_MOUSE_MOVE: handle_mouse_move(pt.x, pt.y); break;
        case EVENT_MOUSE_WHEEL: handle_mouse_wheel(pt.x, pt.y, event.wheel_delta); break;
        default: break; // unknown types are dropped
        }
    }
}

void Input_Manager::handle_key_down(int key)
{
    // The range check guards only the array; listeners also get codes outside it.
    if (key >= 0 && key < key_count)
        keys_[key] = 1;
    listeners_.for_each([&](Input_Listener* l) { l->key_down(static_cast<Key_Code>(key)); });
}

void Input_Manager::handle_key_up(int key)
{
    if (key >= 0 && key < key_count)
        keys_[key] = 0;
    listeners_.for_each([&](Input_Listener* l) { l->key_up(static_cast<Key_Code>(key)); });
}

void Input_Manager::handle_key_char(int character)
{
    listeners_.for_each([&](Input_Listener* l) { l->key_char(character); });
}

void Input_Manager::handle_mouse_move(float x, float y)
{
    const Point pt(x, y);
    if (Mouse_Cursor* cursor = Mouse_Cursor::singleton())
        cursor->set_position(pt);
    // Listeners get the position as it came, while the cursor clamps its own copy. With a
    // constraint area ending at x = 800, a move to 850 puts the cursor at 799 but reports 850.
    listeners_.for_each([&](Input_Listener* l) { l->mouse_move(pt); });
}

void Input_Manager::handle_mouse_down(float x, float y, Mouse_ButtonID button, int clicks)
{
    buttons_ |= mouse_button_bit(button);
    const Point pt(x, y);
    listeners_.for_each([&](Input_Listener* l) { l->mouse_down(pt, button, clicks); });
}

void Input_Manager::handle_mouse_up(float x, float y, Mouse_ButtonID button, int clicks)
{
    // Clears this button's bit only, so other held buttons stay recorded.
    buttons_ &= ~mouse_button_bit(button);
    const Point pt(x, y);
    listeners_.for_each([&](Input_Listener* l) { l->mouse_up(pt, button, clicks); });
}

void Input_Manager::handle_mouse_wheel(float x, float y, int delta)
{
    const Point pt(x, y);
    listeners_.for_each([&](Input_Listener* l) { l->mouse_wheel(pt, delta); });
}

bool Input_Manager::is_key_down(int key) const
{
    return key >= 0 && key < key_count && keys_[key] != 0;
}

void Input_Manager::add_input_listener(Input_Listener* listener) { listeners_.add(listener); }

void Input_Manager::remove_input_listener(Input_Listener* listener) { listeners_.remove(listener); }

} // namespace kive

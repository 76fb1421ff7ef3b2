// KiveInputManager: the engine's input manager.
#pragma once

#include <deque>
#include <vector>

#include "KiveInput.h"
#include "KiveListenerList.h"
#include "KiveSingleton.h"

namespace kive {

/// Queues the window's input, converts positions to scene coordinates, keeps key and button state
/// and calls the registered input listeners.
class Input_Manager : public Singleton<Input_Manager> {
public:
    Input_Manager();
    virtual ~Input_Manager();

    // Queues the event; handles it at once when the root does not cache input.
    void push_input(Input_Event event);
    // The oldest event, or type EVENT_NONE when the queue is empty.
    void pop_input(Input_Event& event);
    // Handles every queued event in order (unknown types are dropped).
    void process_input();

    void handle_key_down(int key);
    void handle_key_up(int key);
    void handle_key_char(int character);
    // Scene coordinates from here on.
    void handle_mouse_move(float x, float y);
    void handle_mouse_down(float x, float y, Mouse_ButtonID button, int clicks);
    void handle_mouse_up(float x, float y, Mouse_ButtonID button, int clicks);
    void handle_mouse_wheel(float x, float y, int delta);

    bool is_key_down(int key) const;
    bool is_left_button_down() const { return (buttons_ & 1u) != 0; }
    bool is_right_button_down() const { return (buttons_ & 2u) != 0; }
    bool is_middle_button_down() const { return (buttons_ & 4u) != 0; }

    // Listeners are called in registration order and never owned.
    void add_input_listener(Input_Listener* listener);
    // Removes the first entry equal to it.
    void remove_input_listener(Input_Listener* listener);

    Input_Manager(const Input_Manager&) = delete;
    Input_Manager& operator=(const Input_Manager&) = delete;

private:
    static constexpr int key_count = 255;

    std::deque<Input_Event> queue_;
    unsigned buttons_ = 0;
    unsigned char keys_[key_count] = {};
    Listener_List<Input_Listener> listeners_;
};
KIVE_ENGINE_SINGLETON(Input_Manager)

} // namespace kive

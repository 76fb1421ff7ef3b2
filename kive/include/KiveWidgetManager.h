// KiveWidgetManager: the root of the user interface. It keeps every widget
// by name, holds the root widget, queues the window's input events and
// routes them to widgets (hit testing, the pressed widget keeps the mouse,
// modal focus, keyboard focus), and hands widget notifications to the
// registered listeners, queued ones at the next draw.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KiveInput.h"
#include "KiveSingleton.h"
#include "KiveTypes.h"
#include "KiveWidget.h"
#include "KiveXml.h"

namespace kive {

class Focus_Handler;

/// The root of the user interface: keeps every widget by name and the root widget, routes input to
/// widgets, and delivers their notifications to the listeners.
class Widget_Manager : public Singleton<Widget_Manager> {
public:
    Widget_Manager();
    // Deletes the widgets it was given to own (adopt_widget), then
    // clear_widget(). Widgets made by anyone else are theirs to destroy.
    virtual ~Widget_Manager();

    // The manager deletes the widget when it is itself destroyed (unless the
    // widget was destroyed before). The .ui builder hands over every widget
    // it makes this way.
    void adopt_widget(Widget* widget);

    // Throws scene_error name + " widget already exists." when the name is
    // taken (nothing changes then); otherwise the widget gets the manager's
    // focus handler and joins the registry.
    void regist_widget(Widget* widget);
    // Throws scene_error name + " widget not found.".
    Widget* get_widget(const std::string& name) const;
    // Null when the name is not registered.
    Widget* find_widget(const std::string& name) const;
    unsigned widget_count() const { return static_cast<unsigned>(registry_.size()); }
    // Empties the registry and deletes the focus handler; the widgets stay
    // alive and lose their focus handler.
    void clear_widget();
    // Deletes every registered widget (the registry ends empty): for a caller
    // that made them all.
    void destroy_all_widgets();
    // Called by a widget's destructor: forgets every reference to it.
    void widget_destroyed(Widget* widget);

    // The old root's tree leaves the focus list, the new one's joins it.
    void set_root_widget(Widget* widget);
    Widget* get_root_widget() const { return root_; }
    Focus_Handler* get_focus_handler() const { return focus_handler_; }

    // Scene coordinates: the deepest widget under the point, reached through
    // the children's hit tests from the root; the root itself when no child
    // contains it, null without a root. Stored as the mouse widget.
    Widget* get_widget_at(int x, int y);
    Widget* get_mouse_widget() const { return mouse_widget_; }
    // With a modal widget, only it and its descendants get the mouse; any
    // other point goes to the modal widget.
    Widget* get_mouse_event_source(int x, int y);
    Widget* get_key_event_source();

    // False for codes outside 0..254.
    bool is_key_down(Key_Code key) const;
    bool is_left_button_down() const { return (buttons_ & 1u) != 0; }
    bool is_right_button_down() const { return (buttons_ & 2u) != 0; }
    bool is_middle_button_down() const { return (buttons_ & 4u) != 0; }

    void focus_none();

    void update(float time, float delta);
    // Draws the root's tree, then delivers the notifications pending when
    // the draw began, oldest first, to every listener in order.
    void draw();

    void push_input(Input_Event event);
    // The oldest event, or type EVENT_NONE when the queue is empty.
    void pop_input(Input_Event& event);
    // Handles every queued event in order, positions converted to scene
    // coordinates.
    void process_input();

    // Only the low byte of the character goes on, as a char.
    void handle_key_char(int character);
    void handle_key_down(Key_Code key);
    void handle_key_up(Key_Code key);
    void handle_mouse_move(float x, float y);
    void handle_mouse_down(float x, float y, Mouse_ButtonID button, int count);
    void handle_mouse_up(float x, float y, Mouse_ButtonID button, int count);
    void handle_mouse_wheel(float x, float y, int steps);

    void on_key_char(char ch);
    void on_key_down(Key_Code key);
    void on_key_up(Key_Code key);
    void on_mouse_move(const Point& pt);
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count);
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count);
    void on_mouse_wheel(const Point& pt, int steps);

    // Listeners are not owned; one added twice is called twice.
    void add_widget_listener(Widget_Listener* listener);
    // Removes the first entry equal to it.
    void remove_widget_listener(Widget_Listener* listener);
    // Immediate: every listener now; otherwise a copy waits for the next draw.
    void send_notify(Widget_Massage& message, bool immediate);
    void send_notify(Widget* sender, const std::string& event, std::uint32_t wparam,
                     std::int32_t lparam, bool immediate);
    unsigned pending_notify_count() const { return static_cast<unsigned>(pending_.size()); }

    // Window client pixels (y down) to scene coordinates (y up), and back.
    Point pt_screen_to_scene(const Point& pt) const;
    Point pt_scene_to_screen(const Point& pt) const;

    Widget_Manager(const Widget_Manager&) = delete;
    Widget_Manager& operator=(const Widget_Manager&) = delete;

private:
    static constexpr int key_count = 255;

    void deliver(Widget_Massage& message);
    Widget* modal_source(Widget* widget) const;

    std::deque<Input_Event> input_;
    unsigned buttons_ = 0;
    bool keys_[key_count] = {};
    std::map<std::string, Widget*, kive_utility::fast_less_compare> registry_;
    Widget* root_ = nullptr;
    Widget* mouse_widget_ = nullptr;
    Focus_Handler* focus_handler_ = nullptr;
    std::vector<Widget_Listener*> listeners_;
    int delivering_ = 0;
    std::set<Widget*> owned_;
    std::deque<Widget_Massage> pending_;
};
KIVE_ENGINE_SINGLETON(Widget_Manager)

} // namespace kive

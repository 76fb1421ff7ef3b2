// KiveWidgetManager: the root of the user interface.
#include "KiveWidgetManager.h"

#include <algorithm>

#include "KiveError.h"
#include "KiveFocusHandler.h"
#include "KiveRenderSystem.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveWindowEvent.h"
#include "Widgets/KiveWidgetValue.h"

namespace kive {

namespace {

// A zero-sized window or area maps one to one instead of dividing by zero.
float ratio(float to, float from) { return (to > 0.0f && from > 0.0f) ? to / from : 1.0f; }

} // namespace

// The manager owns the focus handler until clear_widget deletes it and leaves the pointer null,
// which is why the input methods test it before use.
Widget_Manager::Widget_Manager() : focus_handler_(new Focus_Handler) {}

Widget_Manager::~Widget_Manager()
{
    // Only what the manager was given to own: a widget the caller made
    // (perhaps held by value) is the caller's to destroy.
    while (!owned_.empty()) {
        // The entry leaves the set before the delete, because a dying widget can come back through
        // widget_destroyed, which erases from the same set. Taking begin() afresh each round
        // allows for a deletion that removes other entries too.
        Widget* widget = *owned_.begin();
        owned_.erase(owned_.begin());
        delete widget;
    }
    // Comes last because it deletes the focus handler, which widget_destroyed still uses while the
    // owned widgets go.
    clear_widget();
}

// Ownership is separate from registration: an adopted widget is deleted with the manager even if
// it was never given a name in the registry. Null is ignored.
void Widget_Manager::adopt_widget(Widget* widget)
{
    if (widget)
        owned_.insert(widget);
}

// The name is checked before anything changes, so a duplicate throws and leaves both the registry
// and the new widget as they were. The key is the name at this moment; a later rename does not
// move the entry.
void Widget_Manager::regist_widget(Widget* widget)
{
    if (!widget)
        return;
    const std::string& name = widget->get_name();
    if (registry_.count(name))
        KIVE_THROW(scene_error, name + " widget already exists.");
    widget->set_focus_handler(focus_handler_);
    registry_[name] = widget;
}

// For callers that require the widget: an unknown name throws here, while find_widget answers
// null.
Widget* Widget_Manager::get_widget(const std::string& name) const
{
    Widget* widget = find_widget(name);
    if (!widget)
        KIVE_THROW(scene_error, name + " widget not found.");
    return widget;
}

Widget* Widget_Manager::find_widget(const std::string& name) const
{
    const auto it = registry_.find(name);
    return it == registry_.end() ? nullptr : it->second;
}

// Forgets the widgets without deleting them and leaves owned_ alone. Afterwards there is neither
// root nor focus handler, so the mouse and key callbacks only keep their button and key state.
void Widget_Manager::clear_widget()
{
    // The widgets outlive the handler: none may keep pointing at it.
    for (const auto& entry : registry_)
        if (entry.second->get_focus_handler() == focus_handler_)
            entry.second->set_focus_handler(nullptr);
    registry_.clear();
    delete focus_handler_;
    focus_handler_ = nullptr;
    root_ = nullptr;
    mouse_widget_ = nullptr;
    pending_.clear();
}

// Deletes every registered widget, adopted or not, so each one must have been created with new and
// must not be deleted again by its creator. Adopted widgets that were never registered stay until
// the destructor.
void Widget_Manager::destroy_all_widgets()
{
    // Each deletion unregisters the widget itself.
    while (!registry_.empty()) {
        Widget* widget = registry_.begin()->second;
        // Both entries go before the delete, so neither container holds a dangling pointer while
        // the destructor runs.
        registry_.erase(registry_.begin());
        owned_.erase(widget);
        delete widget;
    }
}

// Drops the references the manager itself holds to a dying widget: registry, ownership, focus,
// root, mouse target and queued messages. It must run while the widget can still answer get_name
// and get_focus_handler.
void Widget_Manager::widget_destroyed(Widget* widget)
{
    // The pointer is compared as well as the name. If a widget registered as "a" was renamed "b"
    // while another is registered as "b", the name alone would remove the wrong entry; the search
    // by pointer finds "a".
    auto it = registry_.find(widget->get_name());
    if (it == registry_.end() || it->second != widget) {
        // Renamed after registering: the key is the name it was built with.
        it = std::find_if(registry_.begin(), registry_.end(),
                          [widget](const auto& entry) { return entry.second == widget; });
    }
    if (it != registry_.end())
        registry_.erase(it);
    owned_.erase(widget);
    if (focus_handler_ && widget->get_focus_handler() == focus_handler_) {
        focus_handler_->release_modal_focus(widget);
        focus_handler_->remove(widget);
    }
    if (root_ == widget)
        root_ = nullptr;
    if (mouse_widget_ == widget)
        mouse_widget_ = nullptr;
    // Queued messages carry the raw sender pointer, so those from this widget are discarded rather
    // than delivered at the next draw.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [widget](const Widget_Massage& m) { return m.widget == widget; }),
                   pending_.end());
}

// The old root loses the handler before the new one receives it. In the reverse order, setting the
// same root again would leave it without a handler. Neither root is deleted here.
void Widget_Manager::set_root_widget(Widget* widget)
{
    if (root_)
        root_->set_focus_handler(nullptr);
    if (widget)
        widget->set_focus_handler(focus_handler_);
    root_ = widget;
}

// Walks down from the root, asking each widget for the child under the point, until one answers
// null; that widget is the result. With a root and no child hit, the root itself is returned,
// wherever the point lies.
Widget* Widget_Manager::get_widget_at(int x, int y)
{
    Widget* current = root_;
    while (current) {
        Point at;
        current->get_absolute_position(at);
        // Each widget is asked in coordinates relative to its own absolute position: for a widget
        // at (512, 384), the scene point (600, 400) becomes (88, 16).
        Widget* child = current->get_widget_at(kive_utility::truncate_to_int(static_cast<float>(x) - at.x),
                                               kive_utility::truncate_to_int(static_cast<float>(y) - at.y));
        if (!child)
            break;
        current = child;
    }
    mouse_widget_ = current;
    return current;
}

// Redirects an event to the modal widget unless its target lies inside it. A null target has no
// parents to climb, so it also yields the modal widget when there is one.
Widget* Widget_Manager::modal_source(Widget* widget) const
{
    Widget* modal = focus_handler_ ? focus_handler_->get_modal_focused() : nullptr;
    if (!modal)
        return widget;
    // Anything inside the modal widget, at any depth, keeps the event: a
    // button in a panel of a modal dialog must be clickable.
    for (Node* node = widget; node; node = node->get_parent())
        if (node == modal)
            return widget;
    return modal;
}

Widget* Widget_Manager::get_mouse_event_source(int x, int y)
{
    return modal_source(get_widget_at(x, y));
}

Widget* Widget_Manager::get_key_event_source()
{
    return modal_source(focus_handler_ ? focus_handler_->get_focused() : nullptr);
}

// The range test comes first so that a key code outside the table reads as not pressed instead of
// indexing past it.
bool Widget_Manager::is_key_down(Key_Code key) const
{
    return key >= 0 && key < key_count && keys_[key];
}

void Widget_Manager::focus_none()
{
    if (focus_handler_)
        focus_handler_->focus_none();
}

void Widget_Manager::update(float time, float delta)
{
    if (root_)
        root_->update(time, delta);
}

void Widget_Manager::draw()
{
    if (root_)
        root_->draw();
    // Only what was pending when the draw began: a listener that raises
    // notifications of its own sees them at the next draw, so delivery ends.
    for (std::size_t n = pending_.size(); n > 0 && !pending_.empty(); --n) {
        // The message is copied and popped before delivery, since a listener may destroy widgets
        // and so shrink the queue. If three are pending and the first delivery removes the other
        // two, the empty test ends the loop although n has not run out.
        Widget_Massage message = pending_.front();
        pending_.pop_front();
        deliver(message);
    }
}

void Widget_Manager::push_input(Input_Event event) { input_.push_back(event); }

// EVENT_NONE stands for an empty queue, and process_input stops on it.
void Widget_Manager::pop_input(Input_Event& event)
{
    if (input_.empty()) {
        event.type = EVENT_NONE;
        return;
    }
    event = input_.front();
    input_.pop_front();
}

// Drains the queue in order, turning window coordinates into scene coordinates before dispatch.
// Events pushed by a handler during the loop are handled in the same call.
void Widget_Manager::process_input()
{
    Input_Event event;
    for (pop_input(event); event.type != EVENT_NONE; pop_input(event)) {
        const Point pt = pt_screen_to_scene(Point(event.x, event.y));
        Mouse_ButtonID released = MOUSE_LEFT;
        switch (event.type) {
        case EVENT_KEY_DOWN:
        case EVENT_SYS_KEY_DOWN: handle_key_down(static_cast<Key_Code>(event.key)); break;
        case EVENT_KEY_UP:
        case EVENT_SYS_KEY_UP: handle_key_up(static_cast<Key_Code>(event.key)); break;
        case EVENT_CHAR: handle_key_char(event.character); break;
        case EVENT_LEFT_DOWN: handle_mouse_down(pt.x, pt.y, MOUSE_LEFT, 1); break;
        case EVENT_RIGHT_DOWN: handle_mouse_down(pt.x, pt.y, MOUSE_RIGHT, 1); break;
        case EVENT_MIDDLE_DOWN: handle_mouse_down(pt.x, pt.y, MOUSE_MIDDLE, 1); break;
        // A double click is an ordinary press with a count of 2, so widgets receive it through
        // on_mouse_down as well.
        case EVENT_LEFT_DOUBLE: handle_mouse_down(pt.x, pt.y, MOUSE_LEFT, 2); break;
        case EVENT_RIGHT_DOUBLE: handle_mouse_down(pt.x, pt.y, MOUSE_RIGHT, 2); break;
        case EVENT_LEFT_UP:
        case EVENT_RIGHT_UP:
        case EVENT_MIDDLE_UP:
            released = event.type == EVENT_LEFT_UP    ? MOUSE_LEFT
                       : event.type == EVENT_RIGHT_UP ? MOUSE_RIGHT
                                                      : MOUSE_MIDDLE;
            // The capture taken at the press ends with the last button.
            if (buttons_ == mouse_button_bit(released))
                Window_Event_Utilities::release_mouse_capture();
            // Must follow the capture test, because on_mouse_up clears this button's bit and the
            // test needs it still set. With left and right held, releasing left keeps the capture,
            // and releasing right then ends it.
            handle_mouse_up(pt.x, pt.y, released, 1);
            break;
        case EVENT_MOUSE_MOVE: handle_mouse_move(pt.x, pt.y); break;
        case EVENT_MOUSE_WHEEL: handle_mouse_wheel(pt.x, pt.y, event.wheel_delta); break;
        default: break;
        }
    }
}

void Widget_Manager::handle_key_char(int character)
{
    on_key_char(static_cast<char>(static_cast<unsigned char>(character & 0xFF)));
}

void Widget_Manager::handle_key_down(Key_Code key) { on_key_down(key); }
void Widget_Manager::handle_key_up(Key_Code key) { on_key_up(key); }
void Widget_Manager::handle_mouse_move(float x, float y) { on_mouse_move(Point(x, y)); }

void Widget_Manager::handle_mouse_down(float x, float y, Mouse_ButtonID button, int count)
{
    on_mouse_down(Point(x, y), button, count);
}

void Widget_Manager::handle_mouse_up(float x, float y, Mouse_ButtonID button, int count)
{
    on_mouse_up(Point(x, y), button, count);
}

void Widget_Manager::handle_mouse_wheel(float x, float y, int steps)
{
    on_mouse_wheel(Point(x, y), steps);
}

void Widget_Manager::on_key_char(char ch)
{
    if (!root_ || !focus_handler_)
        return;
    Widget* focused = focus_handler_->get_focused();
    if (!focused)
        return;
    // The byte is passed on sign-extended, so values from 128 up arrive negative: 0xC3 becomes
    // -61. Edit::insert_char relies on this to recognise the bytes of a multi-byte character, and
    // masks with 0xFF to get 195 back.
    if (focused->is_focusable())
        focused->on_key_char(static_cast<int>(static_cast<signed char>(ch)));
    else
        focus_handler_->focus_none();
}

void Widget_Manager::on_key_down(Key_Code key)
{
    // Recorded before the early returns, so is_key_down is right even when no widget has the
    // focus. Edit reads the control key this way for copy and paste.
    if (key >= 0 && key < key_count)
        keys_[key] = true;
    if (!root_ || !focus_handler_)
        return;
    Widget* focused = focus_handler_->get_focused();
    if (!focused)
        return;
    // A focused widget that has stopped being focusable does not get the key; it loses the focus
    // instead.
    if (focused->is_focusable())
        focused->on_key_down(key);
    else
        focus_handler_->focus_none();
}

void Widget_Manager::on_key_up(Key_Code key)
{
    // Cleared whether or not a widget receives the release, otherwise a key let go without a focus
    // would stay down in the table.
    if (key >= 0 && key < key_count)
        keys_[key] = false;
    if (!root_ || !focus_handler_)
        return;
    Widget* focused = focus_handler_->get_focused();
    if (!focused)
        return;
    if (focused->is_focusable())
        focused->on_key_up(key);
    else
        focus_handler_->focus_none();
}

// Sends exit to the widget the pointer left before enter to the one it reached, then reports the
// movement itself.
void Widget_Manager::on_mouse_move(const Point& pt)
{
    if (!root_ || !focus_handler_)
        return;
    Widget* widget = get_mouse_event_source(kive_utility::truncate_to_int(pt.x), kive_utility::truncate_to_int(pt.y));
    Widget* last = focus_handler_->get_last_widget_with_mouse();
    if (widget != last) {
        if (last)
            last->on_mouse_exit(pt);
        if (widget)
            widget->on_mouse_enter(pt);
        // The callbacks may have dropped the handler's references.
        if (focus_handler_)
            focus_handler_->set_last_widget_with_mouse(widget);
    }
    if (!focus_handler_)
        return;
    // During a drag the movement goes to the dragged widget wherever the pointer is, although
    // enter and exit above still follow the pointer.
    if (Widget* dragged = focus_handler_->get_dragged_widget())
        dragged->on_mouse_drag(pt);
    else if (widget)
        widget->on_mouse_move(pt);
}

void Widget_Manager::on_mouse_down(const Point& pt, Mouse_ButtonID button, int count)
{
    // Noted before the early returns, so that process_input can tell the last release even if no
    // widget took the press.
    buttons_ |= mouse_button_bit(button);
    if (!root_ || !focus_handler_)
        return;
    // A second button pressed during a drag goes to the dragged widget, not to whatever lies under
    // the pointer.
    Widget* widget = focus_handler_->get_dragged_widget();
    if (!widget)
        widget = get_mouse_event_source(kive_utility::truncate_to_int(pt.x), kive_utility::truncate_to_int(pt.y));
    if (!widget)
        return;
    // A widget outside every focus list (taken out of the tree while modal)
    // still gets its press; it just cannot take the focus.
    if (widget->get_focus_handler())
        widget->request_focus();
    widget->on_mouse_down(pt, button, count);
    if (focus_handler_) {
        // The handler is tested again because the press callback may have led to clear_widget. The
        // pressed widget becomes the drag target, so later moves, wheel steps and the release
        // reach it.
        focus_handler_->set_last_widget_pressed(widget);
        focus_handler_->set_dragged_widget(widget);
    }
}

void Widget_Manager::on_mouse_up(const Point& pt, Mouse_ButtonID button, int count)
{
    buttons_ &= ~mouse_button_bit(button);
    if (!root_ || !focus_handler_)
        return;
    Widget* widget = get_mouse_event_source(kive_utility::truncate_to_int(pt.x), kive_utility::truncate_to_int(pt.y));
    if (Widget* dragged = focus_handler_->get_dragged_widget()) {
        // The pressed widget is kept only if the release lands on it. The dragged widget receives
        // the release either way, so it can end its pressed state.
        if (widget != focus_handler_->get_last_widget_pressed())
            focus_handler_->set_last_widget_pressed(nullptr);
        widget = dragged;
    }
    if (widget)
        widget->on_mouse_up(pt, button, count);
    // Any release ends the drag, even while another button is still held.
    if (focus_handler_)
        focus_handler_->set_dragged_widget(nullptr);
}

void Widget_Manager::on_mouse_wheel(const Point& pt, int steps)
{
    if (!root_ || !focus_handler_)
        return;
    Widget* widget = focus_handler_->get_dragged_widget();
    if (!widget)
        widget = get_mouse_event_source(kive_utility::truncate_to_int(pt.x), kive_utility::truncate_to_int(pt.y));
    if (widget)
        widget->on_mouse_wheel(pt, steps);
}

// The list is not checked for duplicates: a listener added twice is called twice for each message,
// and one removal takes out one of the entries.
void Widget_Manager::add_widget_listener(Widget_Listener* listener)
{
    listeners_.push_back(listener);
}

void Widget_Manager::remove_widget_listener(Widget_Listener* listener)
{
    if (!listener)
        return;
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end())
        return;
    // During a delivery the slot is only emptied, so the pass in progress
    // skips it (the listener may be deleted right after) and keeps its
    // place in the list; the gaps close when the outermost pass ends.
    if (delivering_ > 0)
        *it = nullptr;
    else
        listeners_.erase(it);
}

// An immediate message reaches the listeners before this returns; otherwise a copy waits for the
// next draw.
void Widget_Manager::send_notify(Widget_Massage& message, bool immediate)
{
    if (immediate)
        deliver(message);
    else
        pending_.push_back(message);
}

void Widget_Manager::send_notify(Widget* sender, const std::string& event, std::uint32_t wparam,
                                 std::int32_t lparam, bool immediate)
{
    Widget_Massage message;
    message.event = event;
    message.widget = sender;
    message.wparam = wparam;
    message.lparam = lparam;
    send_notify(message, immediate);
}

void Widget_Manager::deliver(Widget_Massage& message)
{
    // Listeners may add or remove listeners (themselves or others) while
    // being called: the ones removed are skipped, the ones added wait for
    // the next message.
    struct Pass {
        Widget_Manager& manager;
        // Counting in a constructor and destructor keeps delivering_ right even if a listener
        // throws. A listener that sends an immediate message nests a second pass, and only the
        // return to zero compacts the list, so the outer pass keeps valid indices.
        explicit Pass(Widget_Manager& m) : manager(m) { ++manager.delivering_; }
        ~Pass()
        {
            if (--manager.delivering_ == 0)
                manager.listeners_.erase(
                    std::remove(manager.listeners_.begin(), manager.listeners_.end(), nullptr),
                    manager.listeners_.end());
        }
    } pass(*this);
    // The count is taken up front, so listeners appended during the pass are not reached. With
    // three listeners, if the second removes itself, its slot becomes null and the third is still
    // found at index 2.
    const std::size_t count = listeners_.size();
    for (std::size_t i = 0; i < count && i < listeners_.size(); ++i)
        if (Widget_Listener* listener = listeners_[i])
            listener->on_widget_message(message);
}

// Scales window pixels to the scene's geometry and flips y, which grows upwards in the scene. With
// a 1024 by 768 geometry in a 2048 by 1536 client area, (200, 100) becomes (100, 718). Without a
// Root, both sizes default to 1024 by 768 and only the flip remains.
Point Widget_Manager::pt_screen_to_scene(const Point& pt) const
{
    float gw = 1024.0f;
    float gh = 768.0f;
    float cw = 1024.0f;
    float ch = 768.0f;
    if (Root* root = Root::singleton()) {
        const Config_Option* config = root->config_options();
        gw = static_cast<float>(config->geometry_width);
        gh = static_cast<float>(config->geometry_height);
        cw = static_cast<float>(config->width);
        ch = static_cast<float>(config->height);
        // Once the window exists, the render system's geometry and the
        // window's real client size rule.
        Render_System* system = root->render_system();
        Render_Window* window = root->render_window();
        if (system && window) {
            gw = static_cast<float>(system->get_geometry_width());
            gh = static_cast<float>(system->get_geometry_height());
            const Size client = window->size();
            cw = client.width;
            ch = client.height;
        }
    }
    return Point(ratio(gw, cw) * pt.x, gh - ratio(gh, ch) * pt.y);
}

Point Widget_Manager::pt_scene_to_screen(const Point& pt) const
{
    // The conversion is affine: its origin and unit steps invert it.
    const Point origin = pt_screen_to_scene(Point(0.0f, 0.0f));
    // In that same setup the origin maps to (0, 768) and the unit point to (0.5, 767.5), giving
    // steps of 0.5 and -0.5, so (100, 718) goes back to (200, 100). A step of zero cannot be
    // divided by, and that coordinate is returned unchanged.
    const Point unit = pt_screen_to_scene(Point(1.0f, 1.0f));
    const float sx = unit.x - origin.x;
    const float sy = unit.y - origin.y;
    return Point(sx != 0.0f ? (pt.x - origin.x) / sx : pt.x, sy != 0.0f ? (pt.y - origin.y) / sy : pt.y);
}

} // namespace kive

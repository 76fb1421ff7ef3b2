// KiveWidget: the base of every user-interface element. A widget is a node
// with enabled, movable and focusable state, a font and a text with its
// colours, keyboard and mouse callbacks, and hit testing of its child
// widgets. Widgets register themselves by name with the widget manager when
// they are built; widget notifications reach Widget_Listeners.
#pragma once

#include <cstdint>
#include <string>

#include "KiveInput.h"
#include "KiveNode.h"
#include "KiveTypes.h"

namespace kive {

class Focus_Handler;
class Font;
class Widget;

/// A notification a widget raises ("click", "valuechanged", ...) with the widget and two
/// parameters.
// A notification raised by a widget ("click", "valuechanged"); the kinds put
// the mouse point's x and y, truncated to integers, into the two parameters.
struct Widget_Massage {
    std::string event;
    Widget* widget = nullptr;
    std::uint32_t wparam = 0;
    std::int32_t lparam = 0;
};

/// What a program implements to receive the widgets' notifications.
class Widget_Listener {
public:
    virtual void on_widget_message(Widget_Massage& message) = 0;

protected:
    ~Widget_Listener() = default;
};

/// The base of every user-interface element: a node with a name, enabled, movable and focus state,
/// a text in a font, and keyboard and mouse callbacks.
class Widget : public Node {
public:
    // Registers the widget under its name with the widget manager (when one
    // exists); throws scene_error name + " widget already exists." when the
    // name is taken, and nothing is registered then. Widgets are created with
    // new: the manager deletes the ones still registered when it goes away.
    explicit Widget(const std::string& name);
    // Member-wise: the copy shares font and focus handler, is not registered,
    // and has neither parent, children nor actions.
    Widget(const Widget& other);
    Widget& operator=(const Widget&) = delete;
    // Unregisters the widget and drops every reference the manager and the
    // focus handler keep to it, so nothing is left pointing at freed memory.
    ~Widget() override;

    bool is_visible() const override;
    // Hiding the focused widget takes the focus away first.
    void set_visible(bool visible) override;
    void set_position(const Point& position) override;
    // The node operations; widget children also get (or lose) this widget's
    // focus handler.
    void insert_child(Node* child, int index = -1) override;
    void remove_child(Node* child) override;
    void remove_child(int index) override;
    void remove_all_children() override;

    // The position taken as a corner (the hot spot not applied) and the size.
    virtual Rect get_window_rect() const;
    virtual void set_window_rect(const Rect& rect);
    // Enabled and visible.
    virtual bool is_enabled() const;
    virtual void set_enabled(bool enabled);
    virtual bool is_movable() const;
    virtual void set_movable(bool movable);
    // Focusable and visible.
    virtual bool is_focusable() const;
    virtual void set_focusable(bool focusable);
    virtual Font* get_font();
    // An empty name changes nothing; an unknown one leaves no font.
    virtual void set_font(const std::string& name);
    virtual const std::string& get_text() const;
    virtual void set_text(const std::string& text);
    // The top-left corner of the text colours.
    virtual const Color& get_text_color() const;
    virtual void set_text_color(const Color& color);
    virtual const Color_Rect& get_text_color_rect() const;
    virtual void set_text_color_rect(const Color_Rect& colors);
    virtual Focus_Handler* get_focus_handler() const;
    // Leaves the old handler's list, joins the new one's, and hands the new
    // handler down to every widget child.
    virtual void set_focus_handler(Focus_Handler* handler);
    virtual bool is_focused() const;
    // The four below throw ui_error without a focus handler.
    virtual void request_focus();
    virtual void request_modal_focus();
    virtual void release_modal_focus();
    // This widget or one of its widget ancestors holds the modal focus.
    virtual bool has_modal_focus() const;
    // The topmost visible widget child containing the point (relative to
    // this widget's position point); grandchildren are not visited.
    virtual Widget* get_widget_at(int x, int y);
    // Drawn last / first among the children, keeping focus and mouse state;
    // a widget that is not a child of this one is left alone.
    virtual void move_to_top(Widget* child);
    virtual void move_to_bottom(Widget* child);
    virtual void on_got_focus();
    virtual void on_lost_focus();
    virtual void on_key_char(int ch);
    virtual void on_key_down(Key_Code key);
    virtual void on_key_up(Key_Code key);
    virtual void on_mouse_enter(const Point& pt);
    virtual void on_mouse_exit(const Point& pt);
    virtual void on_mouse_move(const Point& pt);
    // Brings the widget to the top of its parent's children; a movable
    // widget starts a drag.
    virtual void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count);
    virtual void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count);
    virtual void on_mouse_wheel(const Point& pt, int steps);
    // A movable widget follows the mouse while it is dragged.
    virtual void on_mouse_drag(const Point& pt);

    bool is_dragging() const { return dragging_; }

protected:
    // Raises a notification for the next draw (nothing without a manager).
    void notify(const std::string& event, const Point& pt);

    bool enabled_ = true;
    bool movable_ = false;
    bool focusable_ = true;
    bool dragging_ = false;
    Point drag_anchor_;
    Font* font_ = nullptr;
    std::string text_;
    Color_Rect text_color_rect_;
    Focus_Handler* focus_handler_ = nullptr;
};

} // namespace kive

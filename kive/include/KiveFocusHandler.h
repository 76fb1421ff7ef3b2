// KiveFocusHandler: the keyboard focus, the modal widget and the mouse
// bookkeeping of the widget manager (dragged widget, last widget under the
// mouse, last widget pressed), plus the list of widgets that may take the
// focus. Nothing here is owned.
#pragma once

#include <vector>

namespace kive {

class Widget;

/// The widget manager's bookkeeping of keyboard focus, the modal widget, the widget under the
/// mouse, the pressed and dragged widgets, and the widgets that take focus with Tab.
class Focus_Handler {
public:
    Focus_Handler();
    virtual ~Focus_Handler();

    virtual Widget* get_focused() const;
    virtual bool is_focused(const Widget* widget) const;
    // The focused widget, if any, loses the focus and hears on_lost_focus.
    virtual void focus_none();
    virtual Widget* get_dragged_widget();
    virtual void set_dragged_widget(Widget* widget);
    virtual Widget* get_last_widget_with_mouse();
    virtual void set_last_widget_with_mouse(Widget* widget);
    virtual Widget* get_last_widget_pressed();
    virtual void set_last_widget_pressed(Widget* widget);
    // Appends (no duplicate check).
    virtual void add(Widget* widget);
    // Drops the widget from the list and from the focus and mouse slots (the
    // focus silently: no on_lost_focus).
    virtual void remove(Widget* widget);

    Widget* get_modal_focused() const;
    // Nothing for null or the focused widget; throws ui_error for a widget
    // not in the list.
    void request_focus(Widget* widget);
    // Throws ui_error when another widget holds the modal focus.
    void request_modal_focus(Widget* widget);
    void release_modal_focus(Widget* widget);

    // The widgets that may take the focus, in the order added.
    const std::vector<Widget*>& get_widgets() const { return widgets_; }

    Focus_Handler(const Focus_Handler&) = delete;
    Focus_Handler& operator=(const Focus_Handler&) = delete;

private:
    Widget* focused_ = nullptr;
    Widget* modal_ = nullptr;
    Widget* dragged_ = nullptr;
    Widget* last_with_mouse_ = nullptr;
    Widget* last_pressed_ = nullptr;
    std::vector<Widget*> widgets_;
};

} // namespace kive

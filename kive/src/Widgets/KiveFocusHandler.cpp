// KiveFocusHandler: the keyboard focus, the modal widget and the mouse
// bookkeeping of the widget manager (dragged widget, last widget under the
// mouse, last widget pressed), plus the list of widgets that may take the
// focus.
#include "KiveFocusHandler.h"

#include <algorithm>

#include "KiveError.h"
#include "KiveWidget.h"

namespace kive {

// The handler does not own the widgets it points to: these are plain pointers, and remove() is
// what takes a widget out of them.
Focus_Handler::Focus_Handler() = default;
Focus_Handler::~Focus_Handler() = default;

Widget* Focus_Handler::get_focused() const { return focused_; }
bool Focus_Handler::is_focused(const Widget* widget) const { return widget && focused_ == widget; }

// focused_ is cleared before the callback runs, so on_lost_focus() already sees no focus, and a
// focus it requests itself is not overwritten afterwards.
void Focus_Handler::focus_none()
{
    if (Widget* old = focused_) {
        focused_ = nullptr;
        old->on_lost_focus();
    }
}

Widget* Focus_Handler::get_dragged_widget() { return dragged_; }
void Focus_Handler::set_dragged_widget(Widget* widget) { dragged_ = widget; }
Widget* Focus_Handler::get_last_widget_with_mouse() { return last_with_mouse_; }
void Focus_Handler::set_last_widget_with_mouse(Widget* widget) { last_with_mouse_ = widget; }
Widget* Focus_Handler::get_last_widget_pressed() { return last_pressed_; }
void Focus_Handler::set_last_widget_pressed(Widget* widget) { last_pressed_ = widget; }

void Focus_Handler::add(Widget* widget) { widgets_.push_back(widget); }

// Forgets the widget without calling on_lost_focus(), unlike focus_none(). An unlisted widget is
// accepted, because Widget::set_focus_handler() calls this on each change of handler.
void Focus_Handler::remove(Widget* widget)
{
    if (focused_ == widget)
        focused_ = nullptr;
    const auto it = std::find(widgets_.begin(), widgets_.end(), widget);
    if (it != widgets_.end())
        widgets_.erase(it);
    if (dragged_ == widget)
        dragged_ = nullptr;
    if (last_with_mouse_ == widget)
        last_with_mouse_ = nullptr;
    if (last_pressed_ == widget)
        last_pressed_ = nullptr;
}

Widget* Focus_Handler::get_modal_focused() const { return modal_; }

void Focus_Handler::request_focus(Widget* widget)
{
    // Asking again for a focus already held does nothing, so on_got_focus() is not repeated.
    if (!widget || focused_ == widget)
        return;
    if (std::find(widgets_.begin(), widgets_.end(), widget) == widgets_.end())
        KIVE_THROW(ui_error, "Trying to focus a none existing widget.");
    Widget* old = focused_;
    // The new holder is stored before either callback, so both see the final state; the loser is
    // told first.
    focused_ = widget;
    if (old)
        old->on_lost_focus();
    widget->on_got_focus();
}

void Focus_Handler::request_modal_focus(Widget* widget)
{
    // The holder may ask again, but requests are not counted: one release ends the modal state.
    if (modal_ && modal_ != widget)
        KIVE_THROW(ui_error, "Another widget allready has modal focus.");
    modal_ = widget;
    // modal_ has to be set by now, because has_modal_focus() compares the focused widget and its
    // ancestors with it. A focus inside the modal widget's tree therefore stays.
    if (focused_ && !focused_->has_modal_focus())
        focus_none();
}

void Focus_Handler::release_modal_focus(Widget* widget)
{
    if (modal_ == widget)
        modal_ = nullptr;
}

} // namespace kive

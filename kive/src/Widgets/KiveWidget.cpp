// KiveWidget: the base of every user-interface element.
#include "KiveWidget.h"

#include <cmath>
#include <limits>

#include "KiveError.h"
#include "KiveFocusHandler.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveWidgetManager.h"
#include "Widgets/KiveWidgetValue.h"

namespace kive {

namespace {

const char* const no_focus_handler = "No focushandler set (did you add the widget to the gui?).";

// Gives null for a null node and for one that is not a widget, so callers can skip plain nodes
// among the children.
Widget* as_widget(Node* node) { return dynamic_cast<Widget*>(node); }

} // namespace

Widget::Widget(const std::string& name)
{
    name_ = name;
    hot_ = Point(0.5f, 0.5f);
    // Only the Widget part exists at this point: a virtual call the manager made on this pointer
    // would reach Widget's version, not that of the derived class.
    if (Widget_Manager* manager = Widget_Manager::singleton())
        manager->regist_widget(this);
}

Widget::Widget(const Widget& other)
    : Node(),
      enabled_(other.enabled_),
      movable_(other.movable_),
      focusable_(other.focusable_),
      dragging_(other.dragging_),
      drag_anchor_(other.drag_anchor_),
      font_(other.font_),
      text_(other.text_),
      text_color_rect_(other.text_color_rect_),
      focus_handler_(other.focus_handler_)
{
    // The node's own state; the tree links and actions stay with the
    // original, which alone may own them.
    name_ = other.name_;
    // Node is default-constructed above, so its fields are copied one by one here. A field added
    // to Node stays at its default in copies until it gets a line of its own.
    data_ = other.data_;
    position_ = other.position_;
    size_ = other.size_;
    visible_ = other.visible_;
    rotation_ = other.rotation_;
    color_rect_ = other.color_rect_;
    hot_ = other.hot_;
    scale_ = other.scale_;
    flip_ = other.flip_;
    src_rect_ = other.src_rect_;
    enable_src_rect_ = other.enable_src_rect_;
    blend_ = other.blend_;
    zpos_ = other.zpos_;
}

Widget::~Widget()
{
    // The manager is told while the widget's focus handler pointer is still set.
    if (Widget_Manager* manager = Widget_Manager::singleton())
        manager->widget_destroyed(this);
    focus_handler_ = nullptr;
}

bool Widget::is_visible() const { return Node::is_visible(); }

void Widget::set_visible(bool visible)
{
    // A hidden widget may not keep the focus. It is given up first, so on_lost_focus() still runs
    // on a visible widget.
    if (!visible && is_focused())
        focus_handler_->focus_none();
    Node::set_visible(visible);
}

void Widget::set_position(const Point& position) { Node::set_position(position); }

// The focus handler follows the tree: the child and the widgets below it take over this widget's
// handler. That may be null while a tree is still being built, and the handler is then passed down
// once the top gets one.
void Widget::insert_child(Node* child, int index)
{
    Node::insert_child(child, index);
    if (Widget* widget = as_widget(child))
        widget->set_focus_handler(focus_handler_);
}

// Clearing the handler takes the child's whole widget tree out of the focus list, and a focus held
// there ends without on_lost_focus().
void Widget::remove_child(Node* child)
{
    if (!child)
        return;
    Node::remove_child(child);
    if (Widget* widget = as_widget(child))
        widget->set_focus_handler(nullptr);
}

void Widget::remove_child(int index)
{
    // Fetched before the removal, after which the index no longer names this child.
    Node* child = get_child(index);
    if (!child)
        return;
    Node::remove_child(index);
    if (Widget* widget = as_widget(child))
        widget->set_focus_handler(nullptr);
}

void Widget::remove_all_children()
{
    // Copied because the removal empties children_, while the handlers still have to be cleared
    // afterwards.
    const std::vector<Node*> children = children_;
    Node::remove_all_children();
    for (Node* child : children)
        if (Widget* widget = as_widget(child))
            widget->set_focus_handler(nullptr);
}

Rect Widget::get_window_rect() const { return Rect(position_, size_); }

void Widget::set_window_rect(const Rect& rect)
{
    set_position(rect.get_position());
    set_size(rect.get_size());
}

// A hidden widget counts as disabled, and likewise as not focusable, whatever its flags say. The
// flags themselves survive hiding and apply again once it is shown.
bool Widget::is_enabled() const { return enabled_ && is_visible(); }
void Widget::set_enabled(bool enabled) { enabled_ = enabled; }
bool Widget::is_movable() const { return movable_; }
void Widget::set_movable(bool movable) { movable_ = movable; }
bool Widget::is_focusable() const { return focusable_ && is_visible(); }

void Widget::set_focusable(bool focusable)
{
    if (!focusable && is_focused())
        focus_handler_->focus_none();
    focusable_ = focusable;
}

Font* Widget::get_font() { return font_; }

// An empty name keeps the current font. Without a font manager, or when the resource is not a
// Font, font_ becomes null.
void Widget::set_font(const std::string& name)
{
    if (name.empty())
        return;
    Font_Manager* fonts = Font_Manager::singleton();
    font_ = fonts ? dynamic_cast<Font*>(fonts->get_resource(name)) : nullptr;
}

const std::string& Widget::get_text() const { return text_; }
void Widget::set_text(const std::string& text) { text_ = text; }
// Reports one corner only, so differing corners set through set_text_color_rect() do not show
// here.
const Color& Widget::get_text_color() const { return text_color_rect_.top_left; }
void Widget::set_text_color(const Color& color) { text_color_rect_.set_color(color); }
const Color_Rect& Widget::get_text_color_rect() const { return text_color_rect_; }
void Widget::set_text_color_rect(const Color_Rect& colors) { text_color_rect_ = colors; }
Focus_Handler* Widget::get_focus_handler() const { return focus_handler_; }

// Removal comes first even when the handler stays the same, or the widget would be listed twice.
// It also drops the widget's focus and mouse bookkeeping in the old handler. The recursion goes
// from widget to widget, so widgets below a plain node are not reached.
void Widget::set_focus_handler(Focus_Handler* handler)
{
    if (focus_handler_)
        focus_handler_->remove(this);
    if (handler)
        handler->add(this);
    focus_handler_ = handler;
    for (Node* child : children_)
        if (Widget* widget = as_widget(child))
            widget->set_focus_handler(handler);
}

bool Widget::is_focused() const { return focus_handler_ && focus_handler_->is_focused(this); }

// A missing handler is an error, but a widget that is hidden or not focusable is turned down
// silently.
void Widget::request_focus()
{
    if (!focus_handler_)
        KIVE_THROW(ui_error, no_focus_handler);
    if (is_focusable())
        focus_handler_->request_focus(this);
}

void Widget::request_modal_focus()
{
    if (!focus_handler_)
        KIVE_THROW(ui_error, no_focus_handler);
    focus_handler_->request_modal_focus(this);
}

void Widget::release_modal_focus()
{
    if (!focus_handler_)
        KIVE_THROW(ui_error, no_focus_handler);
    focus_handler_->release_modal_focus(this);
}

bool Widget::has_modal_focus() const
{
    if (!focus_handler_)
        KIVE_THROW(ui_error, no_focus_handler);
    // True for the modal widget itself and for the widgets below it; the walk upwards ends at the
    // first ancestor that is not a widget.
    const Widget* modal = focus_handler_->get_modal_focused();
    if (!modal)
        return false;
    // The widget ancestors, compared against this handler's modal widget:
    // an ancestor outside the handler's tree does not make the walk fail.
    for (const Node* node = this; node; node = node->get_parent()) {
        const Widget* widget = dynamic_cast<const Widget*>(node);
        if (!widget)
            break;
        if (widget == modal)
            return true;
    }
    return false;
}

// Looks at direct children only, from the last to the first. The last is drawn on top, so it wins
// where children overlap.
Widget* Widget::get_widget_at(int x, int y)
{
    const Point pt(static_cast<float>(x), static_cast<float>(y));
    for (int i = get_child_count() - 1; i >= 0; --i) {
        Widget* child = as_widget(get_child(i));
        if (!child)
            continue;
        const Point& pos = child->get_position();
        const Point& hot = child->get_hot();
        const Size& size = child->get_size();
        // The position marks the hot spot, so the corner has to be worked out: a child at (100,
        // 50) of size 40 by 20 with hot spot (0.5, 0.5) starts at (80, 40).
        const Rect rect(Point(pos.x - hot.x * size.width, pos.y - hot.y * size.height), size);
        if (child->is_visible() && rect.pt_in_rect(pt))
            return child;
    }
    return nullptr;
}

// Only the drawing order changes: going through the widget operations would
// take the child's tree out of the focus list and back, silently dropping
// the focus a press has just given it and the mouse bookkeeping with it.
void Widget::move_to_top(Widget* child)
{
    if (!child || child->get_parent() != this)
        return;
    Node::remove_child(child);
    Node::insert_child(child, -1);
}

// Index 0 is drawn first and is the last one get_widget_at() tries.
void Widget::move_to_bottom(Widget* child)
{
    if (!child || child->get_parent() != this)
        return;
    Node::remove_child(child);
    Node::insert_child(child, 0);
}

void Widget::on_got_focus() {}
void Widget::on_lost_focus() {}
void Widget::on_key_char(int) {}
void Widget::on_key_down(Key_Code) {}
void Widget::on_key_up(Key_Code) {}
void Widget::on_mouse_enter(const Point&) {}
void Widget::on_mouse_exit(const Point&) {}
void Widget::on_mouse_move(const Point&) {}

void Widget::on_mouse_down(const Point& pt, Mouse_ButtonID, int)
{
    // Raises the widget among its siblings only; the parent keeps its own place.
    if (Widget* parent = as_widget(get_parent()))
        parent->move_to_top(this);
    if (movable_) {
        drag_anchor_ = pt;
        dragging_ = true;
    }
}

void Widget::on_mouse_up(const Point&, Mouse_ButtonID, int) {}
void Widget::on_mouse_wheel(const Point&, int) {}

void Widget::on_mouse_drag(const Point& pt)
{
    if (!movable_ || !dragging_)
        return;
    // Moves by the distance since the last event. With the anchor at (10, 10) and the mouse at
    // (13, 12) the widget shifts by (3, 2). The anchor then becomes (13, 12); otherwise the next
    // event would add that shift again.
    set_position(get_position() + (pt - drag_anchor_));
    drag_anchor_ = pt;
}

// The point travels as two integers without its fractions. The first is unsigned, so an x of -1
// arrives as 4294967295 and has to be cast back by the receiver. Without a manager the event is
// dropped.
void Widget::notify(const std::string& event, const Point& pt)
{
    if (Widget_Manager* manager = Widget_Manager::singleton())
        manager->send_notify(this, event, static_cast<std::uint32_t>(kive_utility::truncate_to_int(pt.x)),
                             kive_utility::truncate_to_int(pt.y), false);
}

} // namespace kive

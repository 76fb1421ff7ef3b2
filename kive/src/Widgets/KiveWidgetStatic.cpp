// KiveWidgetStatic: a text label whose size always follows its text.
#include "KiveWidgetStatic.h"

#include "KiveLabel.h"

namespace kive {

// Hands text, font, colours and hot spot to an owned child label, after giving the same value to
// the base class. The hot spot, font and text setters then copy the label's size back to the
// widget, so the label must be updated before its size is read.
Static::Static(const std::string& name) : Widget(name), label_(new Label)
{
    Node::insert_child(label_, -1);
}

Static::~Static() { delete label_; }

void Static::draw()
{
    if (!is_visible())
        return;
    Node::draw();
}

void Static::set_position(const Point& position) { Node::set_position(position); }

void Static::set_hot(const Point& hot)
{
    Node::set_hot(hot);
    label_->set_hot(hot);
    set_size(label_->get_size());
}

void Static::set_font(const std::string& name)
{
    Widget::set_font(name);
    // Passes font_ rather than name, so this has to come after the base call that receives the
    // name.
    label_->set_font(font_);
    set_size(label_->get_size());
}

void Static::set_text(const std::string& text)
{
    Widget::set_text(text);
    label_->set_text(text);
    set_size(label_->get_size());
}

// Unlike set_text, no set_size follows, as a colour is not treated as changing the label's size.
void Static::set_text_color(const Color& color)
{
    Widget::set_text_color(color);
    label_->set_color(color);
}

void Static::set_text_color_rect(const Color_Rect& colors)
{
    Widget::set_text_color_rect(colors);
    label_->set_color_rect(colors);
}

void Static::on_got_focus() {}
void Static::on_lost_focus() {}
void Static::on_mouse_enter(const Point&) {}
void Static::on_mouse_exit(const Point&) {}
void Static::on_mouse_down(const Point&, Mouse_ButtonID, int) {}
void Static::on_mouse_up(const Point&, Mouse_ButtonID, int) {}

} // namespace kive

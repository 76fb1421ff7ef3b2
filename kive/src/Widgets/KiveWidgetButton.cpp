// KiveWidgetButton: a push button with normal, over, push and disabled images.
#include "KiveWidgetButton.h"

#include "KiveSprite.h"

namespace kive {

// The button owns its four sprites. They exist from construction on, so the image setters and
// draw() need no null checks.
Button::Button(const std::string& name)
    : Widget(name), normal_(new Sprite), over_(new Sprite), push_(new Sprite), disabled_(new Sprite)
{
}

Button::~Button()
{
    delete normal_;
    delete over_;
    delete push_;
    delete disabled_;
}

void Button::draw()
{
    if (!is_visible())
        return;
    // A disabled button without a disabled image keeps its usual look.
    Sprite* image = disabled_;
    // Pressed takes precedence over hovered.
    if (is_enabled() || !disabled_->get_texture())
        image = pressed_ ? push_ : hovered_ ? over_ : normal_;
    Point at;
    get_absolute_position(at);
    image->set_hot(hot_);
    image->set_position(at);
    image->set_size(size_);
    image->draw();
    // Drawn after the button's own image, so children appear on top of it.
    Node::draw();
}

void Button::on_got_focus() {}

// Also cancels a press under way, so the release that follows is no click.
void Button::on_lost_focus()
{
    hovered_ = false;
    pressed_ = false;
}

void Button::on_mouse_enter(const Point&) { hovered_ = true; }

void Button::on_mouse_exit(const Point&)
{
    hovered_ = false;
    pressed_ = false;
}

// Replaces Widget::on_mouse_down() without calling it, so a press neither raises the button nor
// starts a drag.
void Button::on_mouse_down(const Point&, Mouse_ButtonID, int)
{
    if (is_enabled())
        pressed_ = true;
}

void Button::on_mouse_up(const Point& pt, Mouse_ButtonID, int)
{
    // Leaving the button clears pressed_, so moving out, coming back and releasing is no click.
    // The flag is reset before notify(), so a receiver finds the button released.
    const bool click = pressed_ && hovered_;
    pressed_ = false;
    if (click)
        notify("click", pt);
}

void Button::set_normal_image(const std::string& name) { normal_->set_resource(name); }
void Button::set_over_image(const std::string& name) { over_->set_resource(name); }
void Button::set_push_image(const std::string& name) { push_->set_resource(name); }
void Button::set_disabled_image(const std::string& name) { disabled_->set_resource(name); }

} // namespace kive

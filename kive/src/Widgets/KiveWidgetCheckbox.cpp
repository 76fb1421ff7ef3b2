// KiveWidgetCheckbox: a two-state box.
#include "KiveWidgetCheckbox.h"

#include "KiveSprite.h"

namespace kive {

// Shows one of two owned sprites according to a flag that an accepted press flips. The sprites are
// not child nodes, so draw places and sizes the chosen one itself before the children are drawn.
Checkbox::Checkbox(const std::string& name)
    : Widget(name), checked_image_(new Sprite), unchecked_image_(new Sprite)
{
}

Checkbox::~Checkbox()
{
    delete checked_image_;
    delete unchecked_image_;
}

void Checkbox::draw()
{
    if (!is_visible())
        return;
    Sprite* image = checked_ ? checked_image_ : unchecked_image_;
    Point at;
    get_absolute_position(at);
    image->set_position(at);
    image->set_size(size_);
    image->draw();
    Node::draw();
}

void Checkbox::on_got_focus() {}
void Checkbox::on_lost_focus() {}
void Checkbox::on_mouse_enter(const Point&) {}
void Checkbox::on_mouse_exit(const Point&) {}

void Checkbox::on_mouse_down(const Point& pt, Mouse_ButtonID, int)
{
    if (!is_enabled())
        return;
    // The flag flips before the notification goes out, so a handler of the click reads the new
    // state.
    checked_ = !checked_;
    notify("click", pt);
}

void Checkbox::on_mouse_up(const Point&, Mouse_ButtonID, int) {}

void Checkbox::set_checked_image(const std::string& name) { checked_image_->set_resource(name); }

void Checkbox::set_unchecked_image(const std::string& name)
{
    unchecked_image_->set_resource(name);
}

} // namespace kive

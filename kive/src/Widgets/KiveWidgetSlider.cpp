// KiveWidgetSlider: a horizontal slider over a value in 0..1.
#include "KiveWidgetSlider.h"

#include "KiveSprite.h"
#include "Widgets/KiveWidgetValue.h"

namespace kive {

// Turns presses and drags along a horizontal track into a value between 0 and 1, which draw turns
// back into the thumb's position. A press on the thumb grabs it, and one elsewhere on the track
// moves the value there. The release sends "valuechanged".
Slider::Slider(const std::string& name) : Widget(name), track_(new Sprite), thumb_(new Sprite)
{
    Node::insert_child(track_, -1);
    Node::insert_child(thumb_, -1);
}

Slider::~Slider()
{
    delete track_;
    delete thumb_;
}

void Slider::draw()
{
    if (!is_visible())
        return;
    const float w = size_.width;
    track_->set_size(size_);
    thumb_->set_position(Point(static_cast<float>(kive_utility::truncate_to_int(value_ * w)) - w / 2.0f, 0.0f));
    Node::draw();
}

void Slider::set_size(const Size& size) { Node::set_size(size); }

void Slider::on_got_focus() {}

void Slider::on_lost_focus()
{
    hovered_ = false;
    pressed_ = false;
}

void Slider::on_mouse_enter(const Point&) { hovered_ = true; }
void Slider::on_mouse_exit(const Point&) { hovered_ = false; }

void Slider::on_mouse_down(const Point& pt, Mouse_ButtonID, int)
{
    if (!is_enabled())
        return;
    Point at;
    get_absolute_position(at);
    const float x = pt.x - at.x;
    const float w = size_.width;
    const float tw = thumb_->get_texture_size().width;
    // Positions are measured from the widget's middle. At width 200 and value 0.5 the centre is 0,
    // and a thumb 20 wide is grabbed for x from -10 up to but not including 10. A press at x = 50
    // misses it and sets (100 + 50) / 200 = 0.75.
    const int centre = kive_utility::truncate_to_int(value_ * w - w / 2.0f);
    pressed_ = true;
    if (static_cast<float>(centre) - tw / 2.0f <= x && x < static_cast<float>(centre) + tw / 2.0f)
        grab_offset_ = kive_utility::truncate_to_int(x - static_cast<float>(centre));
    else if (w > 0.0f)
        value_ = kive_utility::clamp_unit((w / 2.0f + x) / w);
}

void Slider::on_mouse_drag(const Point& pt)
{
    // A press the slider refused (hidden or disabled) moves nothing.
    const float w = size_.width;
    if (!pressed_ || !(w > 0.0f))
        return;
    Point at;
    get_absolute_position(at);
    const float x = pt.x - at.x;
    // Subtracting the grab offset keeps the thumb from jumping to the pointer: grabbed at x = 4
    // from the middle and dragged to 54, it gives (100 + 54 - 4) / 200 = 0.75.
    value_ = kive_utility::clamp_unit((w / 2.0f + x - static_cast<float>(grab_offset_)) / w);
}

void Slider::on_mouse_up(const Point& pt, Mouse_ButtonID, int)
{
    // A refused press, or one cancelled by losing the focus, sends no notification.
    const bool was_pressed = pressed_;
    pressed_ = false;
    if (was_pressed)
        notify("valuechanged", pt);
}

void Slider::set_track_image(const std::string& name) { track_->set_resource(name); }
void Slider::set_thumb_image(const std::string& name) { thumb_->set_resource(name); }
void Slider::set_value(float value) { value_ = kive_utility::clamp_unit(value); }

} // namespace kive

// KiveWidgetProgress: a bar showing a value in 0..1: a track image and a step
// image that grows from the widget's left edge.
#include "KiveWidgetProgress.h"

#include "KiveSprite.h"
#include "Widgets/KiveWidgetValue.h"

namespace kive {

// Keeps a value clamped to the unit range and, at each draw, sizes the step sprite to that share
// of the widget's width. Both sprites are child nodes, so Node::draw shows them, and the
// destructor deletes them.
Progress::Progress(const std::string& name)
    : Widget(name), track_(new Sprite), step_(new Sprite)
{
    track_->set_enable_src_rect(true);
    step_->set_enable_src_rect(true);
    step_->set_hot(Point(0.0f, 0.5f));
    Node::insert_child(track_, -1);
    Node::insert_child(step_, -1);
}

Progress::~Progress()
{
    delete track_;
    delete step_;
}

void Progress::draw()
{
    if (!is_visible())
        return;
    if (step_->get_texture()) {
        const float w = size_.width;
        const float h = size_.height;
        // At width 200 and value 0.25 the step is 50 wide and starts at -100, the left edge,
        // because its hot point is at its own left. The source rectangle is given the same size,
        // so the image is uncovered as it grows instead of being squeezed.
        const float shown = value_ * w;
        step_->set_position(Point(-w / 2.0f, 0.0f));
        step_->set_size(Size(shown, h));
        step_->set_src_rect(Rect(0.0f, 0.0f, shown, h));
    }
    Node::draw();
}

void Progress::on_got_focus() {}

void Progress::on_lost_focus()
{
    hovered_ = false;
    pressed_ = false;
}

void Progress::on_mouse_enter(const Point&) { hovered_ = true; }
void Progress::on_mouse_exit(const Point&) { hovered_ = false; }

void Progress::on_mouse_down(const Point&, Mouse_ButtonID, int)
{
    if (is_enabled())
        pressed_ = true;
}

void Progress::on_mouse_up(const Point&, Mouse_ButtonID, int) { pressed_ = false; }

void Progress::set_track_image(const std::string& name) { track_->set_resource(name); }
void Progress::set_step_image(const std::string& name) { step_->set_resource(name); }
void Progress::set_value(float value) { value_ = kive_utility::clamp_unit(value); }

} // namespace kive

// Action_Move_Src: the game's action that makes a mole rise out of its hole and
// sink back: it moves the bottom edge of its node's source rectangle (texture
// pixels, y down) and keeps the node's size equal to the rectangle, so only the
// upper rows of the picture show above the hole's edge.
#include "scene/Action_Move_Src.h"

#include "KiveNode.h"

Action_Move_Src::Action_Move_Src(float duration, float target_bottom)
    : kive::Action_Interval(duration), target_bottom_(target_bottom)
{
}

void Action_Move_Src::start_with_target(kive::Node* target)
{
    kive::Action_Interval::start_with_target(target);
    if (!target)
        return;
    start_bottom_ = target->get_src_rect().bottom;
    change_ = target_bottom_ - start_bottom_;
}

void Action_Move_Src::update(float t)
{
    if (!target_)
        return;
    kive::Rect rect = target_->get_src_rect();
    rect.bottom = start_bottom_ + change_ * t;
    target_->set_src_rect(rect);
    target_->set_size(kive::Size(rect.get_width(), rect.get_height()));
}

// KiveActionInstant: actions that take no time and act when started: show,
// hide, toggle, place, change a sprite's picture, or queue a deferred call.
#include "KiveActionInstant.h"

#include "KiveNode.h"
#include "KiveSprite.h"

namespace kive {

// Does its work at the moment an action is started: after the base start, start_with_target
// changes the node once. The duration of zero makes such an action count as done from the
// beginning, since 0 <= 0.
Action_Instant::Action_Instant() : Action_Interval(0.0f) {}

// Goes straight to full progress, with no division by the zero duration and no change to the
// elapsed time.
void Action_Instant::step(float) { update(1.0f); }

void Action_Show::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    target->set_visible(true);
}

void Action_Hide::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    target->set_visible(false);
}

void Action_Toggle_Visibility::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    target->set_visible(!target->is_visible());
}

Action_Place::Action_Place(const Point& point) : point_(point) {}

void Action_Place::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    target->set_position(point_);
}

Action_Sprite_Resource::Action_Sprite_Resource(const std::string& resource_name)
    : resource_name_(resource_name)
{
}

void Action_Sprite_Resource::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    // The cast is unchecked, so this action must be started only on a Sprite.
    static_cast<Sprite*>(target)->set_resource(resource_name_);
}

Action_Func::Action_Func(function_base2<bool, Node*, unsigned>* fn, unsigned data)
    : fn_(fn), data_(data)
{
}

void Action_Func::start_with_target(Node* target)
{
    Action_Instant::start_with_target(target);
    target->push_action_func(fn_, data_, target);
}

} // namespace kive

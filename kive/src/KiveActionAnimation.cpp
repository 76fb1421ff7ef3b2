// KiveActionAnimation: plays a key-frame animation on a sprite, giving it each
// key frame's sprite definition when that frame's time is reached.
#include "KiveActionAnimation.h"

#include "KiveAnimationResource.h"
#include "KiveSprite.h"

namespace kive {

namespace {
Animation_Resource* find_animation(const std::string& name)
{
    Animation_Resource_Manager* manager = Animation_Resource_Manager::singleton();
    if (!manager)
        return nullptr;
    return dynamic_cast<Animation_Resource*>(manager->get_resource(name));
}
} // namespace

Action_Animation::Action_Animation(const std::string& animation_name, bool flag)
    : Action_Animation(find_animation(animation_name), flag)
{
}

Action_Animation::Action_Animation(Animation_Resource* animation, bool flag)
    : Action_Interval(animation ? animation->get_duration() : 0.0f), animation_(animation),
      flag_(flag)
{
}

void Action_Animation::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    index_ = 0;
    first_frame_ = true;
}

void Action_Animation::stop()
{
    index_ = 0;
    Action_Interval::stop();
}

void Action_Animation::update(float t)
{
    if (!animation_ || !target())
        return;
    const std::size_t count = static_cast<std::size_t>(animation_->number_of_keyframe());
    if (count == 0)
        return;
    // The current frame is the last one whose time has been reached.
    const float now = duration() * t;
    const std::size_t before = index_;
    while (index_ + 1 < count &&
           animation_->get_keyframe(static_cast<int>(index_ + 1))->get_time() <= now)
        ++index_;
    if (index_ != before || (index_ == 0 && first_frame_)) {
        first_frame_ = false;
        Sprite_Resource* frame = animation_->get_keyframe(static_cast<int>(index_))->get_value();
        if (frame)
            static_cast<Sprite*>(target())->set_resource(frame);
    }
}

} // namespace kive

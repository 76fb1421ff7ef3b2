// KiveActionAnimation: the key-frame animation action.
#pragma once

#include <cstddef>
#include <string>

#include "KiveActionInterval.h"

namespace kive {

class Animation_Resource;
class Node;

/// Plays a key-frame animation on a sprite: each key frame's sprite definition is given to the
/// target when that frame's time is reached.
class Action_Animation : public Action_Interval {
public:
    // The flag is stored and has no effect. An unknown name gives an
    // animation that shows nothing and is done at once.
    Action_Animation(const std::string& animation_name, bool flag);
    Action_Animation(Animation_Resource* animation, bool flag);

    void start_with_target(Node* target) override;
    void stop() override;
    void update(float t) override;

    Animation_Resource* get_animation() const { return animation_; }
    bool get_flag() const { return flag_; }

private:
    Animation_Resource* animation_;
    bool flag_;
    std::size_t index_ = 0;
    bool first_frame_ = true;
};

} // namespace kive

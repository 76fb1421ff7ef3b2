// KiveActionInstant: actions that take no time and act when started: show,
// hide, toggle, place, change a sprite's picture, or queue a deferred call.
#pragma once

#include <string>

#include "KiveActionInterval.h"
#include "KiveFunction.h"

namespace kive {

class Node;

/// Base of the actions that take no time: they act once when stepped and are done at once.
// step() calls update(1) and leaves the elapsed time at 0.
class Action_Instant : public Action_Interval {
public:
    Action_Instant();
    void step(float delta) override;
};

/// Makes the target visible.
class Action_Show : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

/// Makes the target invisible.
class Action_Hide : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

/// Flips the target's visibility.
class Action_Toggle_Visibility : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

/// Moves the target to a fixed position at once.
class Action_Place : public Action_Instant {
public:
    explicit Action_Place(const Point& point);
    void start_with_target(Node* target) override;

private:
    Point point_;
};

/// Gives the target sprite another sprite definition (picture and area) at once.
// The target must be a Sprite.
class Action_Sprite_Resource : public Action_Instant {
public:
    explicit Action_Sprite_Resource(const std::string& resource_name);
    void start_with_target(Node* target) override;

private:
    std::string resource_name_;
};

/// Queues a call of a callback with the target and a data word on the target's deferred calls, for
/// example at the end of a sequence.
// Queues fn(target, data) on the target's deferred calls; fn is not owned.
class Action_Func : public Action_Instant {
public:
    Action_Func(function_base2<bool, Node*, unsigned>* fn, unsigned data);
    void start_with_target(Node* target) override;

private:
    function_base2<bool, Node*, unsigned>* fn_;
    unsigned data_;
};

} // namespace kive

// KiveActionInstant: actions that take no time and act when started: show,
// hide, toggle, place, change a sprite's picture, or queue a deferred call.
#pragma once

#include <string>

#include "KiveActionInterval.h"
#include "KiveFunction.h"

namespace kive {

class Node;

// step() calls update(1) and leaves the elapsed time at 0.
class Action_Instant : public Action_Interval {
public:
    Action_Instant();
    void step(float delta) override;
};

class Action_Show : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

class Action_Hide : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

class Action_Toggle_Visibility : public Action_Instant {
public:
    void start_with_target(Node* target) override;
};

class Action_Place : public Action_Instant {
public:
    explicit Action_Place(const Point& point);
    void start_with_target(Node* target) override;

private:
    Point point_;
};

// The target must be a Sprite.
class Action_Sprite_Resource : public Action_Instant {
public:
    explicit Action_Sprite_Resource(const std::string& resource_name);
    void start_with_target(Node* target) override;

private:
    std::string resource_name_;
};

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

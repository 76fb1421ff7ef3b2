// KiveActionEase: eased actions. An ease owns an inner action and drives it
// through update() with a reshaped t; its own time is the inner duration.
#pragma once

#include "KiveActionInterval.h"

namespace kive {

class Node;

/// Base of the eased actions: owns an inner action and drives it with a reshaped time t.
class Action_Ease : public Action_Interval {
public:
    explicit Action_Ease(Action* inner);
    ~Action_Ease() override;

    void start_with_target(Node* target) override;
    void stop() override;
    void update(float t) override;
    virtual Action* get_inner_action();

protected:
    Action* inner_;
};

/// An ease whose curve is set by one rate, the exponent of the time curve.
class Action_Ease_Rate : public Action_Ease {
public:
    Action_Ease_Rate(Action* inner, float rate);
    float get_rate() const { return rate_; }
    void set_rate(float rate) { rate_ = rate; }

protected:
    float rate_;
};

/// Eases in: starts slowly and speeds up (t to the power rate).
// t raised to the power rate.
class Action_Ease_In : public Action_Ease_Rate {
public:
    Action_Ease_In(Action* inner, float rate);
    void update(float t) override;
};

/// Eases out: starts fast and slows down (t to the power 1 / rate).
// t raised to the power 1 / rate.
class Action_Ease_Out : public Action_Ease_Rate {
public:
    Action_Ease_Out(Action* inner, float rate);
    void update(float t) override;
};

} // namespace kive

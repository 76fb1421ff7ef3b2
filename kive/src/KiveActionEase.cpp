// KiveActionEase: eased actions.
#include "KiveActionEase.h"

#include <cmath>

namespace kive {

// Reshapes the progress of an inner action that it owns: start and stop are passed on, and update
// hands over a bent t. Nothing here calls the inner action's step, so its progress comes through
// update alone.
Action_Ease::Action_Ease(Action* inner) : Action_Interval(inner->duration()), inner_(inner) {}

Action_Ease::~Action_Ease() { delete inner_; }

void Action_Ease::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    inner_->start_with_target(target);
}

void Action_Ease::stop()
{
    inner_->stop();
    Action_Interval::stop();
}

void Action_Ease::update(float t) { inner_->update(t); }

Action* Action_Ease::get_inner_action() { return inner_; }

Action_Ease_Rate::Action_Ease_Rate(Action* inner, float rate) : Action_Ease(inner), rate_(rate) {}

Action_Ease_In::Action_Ease_In(Action* inner, float rate) : Action_Ease_Rate(inner, rate) {}

// With a rate of 2, t = 0.5 becomes 0.25, a slow start.
void Action_Ease_In::update(float t) { inner_->update(std::pow(t, rate_)); }

Action_Ease_Out::Action_Ease_Out(Action* inner, float rate) : Action_Ease_Rate(inner, rate) {}

// With a rate of 2, t = 0.25 becomes 0.5.
void Action_Ease_Out::update(float t) { inner_->update(std::pow(t, 1.0f / rate_)); }

} // namespace kive

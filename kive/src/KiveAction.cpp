// KiveAction: the base of every timed change a node runs (moves, fades,
// animations, callbacks, sequences).
#include "KiveAction.h"

namespace kive {

Action::Action() = default;

Action::~Action() = default;

void Action::start_with_target(Node* target)
{
    target_ = target;
}

void Action::reset()
{
    elapse_ = 0.0f;
}

bool Action::is_done()
{
    return true;
}

void Action::stop()
{
    target_ = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

} // namespace kive

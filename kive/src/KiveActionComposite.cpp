// KiveActionComposite: actions made of other actions, which they own: a
// sequence runs its members one after another, a spawn runs them side by side,
// a repeat restarts its inner action for ever.
#include "KiveActionComposite.h"

#include <cstdarg>

#include "KiveNode.h"

namespace kive {

namespace {

std::vector<Action*> collect(Action* first, va_list rest)
{
    std::vector<Action*> actions;
    for (Action* a = first; a; a = va_arg(rest, Action*))
        actions.push_back(a);
    return actions;
}

// Maps the pair's progress to a member's own progress: a member shorter
// than the pair finishes early and then stays at its end.
float member_progress(float t, float pair_duration, float member_duration)
{
    if (member_duration <= 0.0f)
        return 1.0f;
    const float local = t * pair_duration / member_duration;
    return local < 1.0f ? local : 1.0f;
}

} // namespace

// ---- Action_Sequence ------------------------------------------------------

Action_Sequence::Action_Sequence(Action* first, ...) : Action_Interval(0.0f)
{
    va_list rest;
    va_start(rest, first);
    members_ = collect(first, rest);
    va_end(rest);
    float total = 0.0f;
    for (Action* m : members_)
        total += m->duration();
    set_duration(total);
}

Action_Sequence::~Action_Sequence()
{
    for (Action* m : members_)
        delete m;
}

Action* Action_Sequence::get_member(int index) const
{
    if (index < 0 || index >= get_member_count())
        return nullptr;
    return members_[static_cast<std::size_t>(index)];
}

void Action_Sequence::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    for (Action* m : members_)
        m->reset();
    current_ = 0;
}

void Action_Sequence::step(float delta)
{
    set_elapse(elapse() + delta);
    while (current_ < members_.size()) {
        Action* m = members_[current_];
        if (m->elapse() == 0.0f)
            m->start_with_target(target());
        const float remaining = m->duration() - m->elapse();
        m->step(delta);
        if (m->duration() > m->elapse())
            break;
        m->stop();
        ++current_;
        if (remaining > 0.0f)
            delta -= remaining;
    }
    if (duration() <= elapse()) {
        // The sequence's time is over: bring every member still pending to
        // its end so that the node is left where the whole sequence ends.
        for (; current_ < members_.size(); ++current_) {
            Action* m = members_[current_];
            if (m->elapse() == 0.0f)
                m->start_with_target(target());
            const float remaining = m->duration() - m->elapse();
            if (remaining > 0.0f)
                m->step(remaining);
            m->stop();
        }
    }
}

void Action_Sequence::update(float) {}

// ---- Action_Spawn ---------------------------------------------------------

Action_Spawn_Pair::Action_Spawn_Pair(Action* one, Action* two)
    : Action_Interval(one->duration() > two->duration() ? one->duration() : two->duration()),
      one_(one), two_(two)
{
}

Action_Spawn_Pair::~Action_Spawn_Pair()
{
    delete one_;
    delete two_;
}

void Action_Spawn_Pair::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    one_->start_with_target(target);
    two_->start_with_target(target);
}

void Action_Spawn_Pair::stop()
{
    one_->stop();
    two_->stop();
    Action_Interval::stop();
}

void Action_Spawn_Pair::update(float t)
{
    one_->update(member_progress(t, duration(), one_->duration()));
    two_->update(member_progress(t, duration(), two_->duration()));
}

Action_Spawn::Action_Spawn(Action* first, ...) : Action_Interval(0.0f)
{
    va_list rest;
    va_start(rest, first);
    const std::vector<Action*> members = collect(first, rest);
    va_end(rest);
    for (Action* m : members)
        chain_ = chain_ ? new Action_Spawn_Pair(chain_, m) : m;
    set_duration(chain_ ? chain_->duration() : 0.0f);
}

Action_Spawn::~Action_Spawn() { delete chain_; }

void Action_Spawn::start_with_target(Node* target)
{
    Action_Interval::start_with_target(target);
    if (chain_)
        chain_->start_with_target(target);
}

void Action_Spawn::stop()
{
    if (chain_)
        chain_->stop();
    Action_Interval::stop();
}

void Action_Spawn::update(float t)
{
    if (chain_)
        chain_->update(t);
}

// ---- Action_Repeat_Forever ------------------------------------------------

Action_Repeat_Forever::Action_Repeat_Forever(Action* inner) : inner_(inner) {}

Action_Repeat_Forever::~Action_Repeat_Forever() { delete inner_; }

void Action_Repeat_Forever::start_with_target(Node* target)
{
    Action::start_with_target(target);
    inner_->start_with_target(target);
}

bool Action_Repeat_Forever::is_done() { return done_; }

void Action_Repeat_Forever::stop()
{
    inner_->stop();
    done_ = true;
    Action::stop();
}

void Action_Repeat_Forever::step(float delta)
{
    inner_->step(delta);
    if (inner_->is_done()) {
        // Time left over in this step is dropped: the next round starts now.
        Node* node = target();
        inner_->stop();
        inner_->start_with_target(node);
    }
}

} // namespace kive

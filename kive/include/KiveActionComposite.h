// KiveActionComposite: actions made of other actions, which they own: a
// sequence runs its members one after another, a spawn runs them side by
// side, a repeat restarts its inner action for ever.
#pragma once

#include <vector>

#include "KiveActionInterval.h"

namespace kive {

class Node;

/// Runs its member actions (owned) one after another; the list given to the constructor ends with a
/// null pointer.
// Moves only through step(); update() does nothing.
class Action_Sequence : public Action_Interval {
public:
    // A null-terminated list of members.
    explicit Action_Sequence(Action* first, ...);
    ~Action_Sequence() override;

    void start_with_target(Node* target) override;
    void step(float delta) override;
    void update(float t) override;

    int get_member_count() const { return static_cast<int>(members_.size()); }
    Action* get_member(int index) const;

private:
    std::vector<Action*> members_;
    std::size_t current_ = 0;
};

/// Runs two owned actions side by side for the length of the longer one.
// Two actions run in parallel over the longer one's duration; the shorter
// one runs at its own pace and then holds its end state.
class Action_Spawn_Pair : public Action_Interval {
public:
    Action_Spawn_Pair(Action* one, Action* two);
    ~Action_Spawn_Pair() override;

    void start_with_target(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    Action* one_;
    Action* two_;
};

/// Runs any number of owned actions side by side (the list ends with a null pointer) until the
/// longest is done.
class Action_Spawn : public Action_Interval {
public:
    // A null-terminated list of members run in parallel.
    explicit Action_Spawn(Action* first, ...);
    ~Action_Spawn() override;

    void start_with_target(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    Action* chain_ = nullptr;
};

/// Restarts its owned inner action every time it finishes; never done, so it runs until removed.
class Action_Repeat_Forever : public Action {
public:
    explicit Action_Repeat_Forever(Action* inner);
    ~Action_Repeat_Forever() override;

    void start_with_target(Node* target) override;
    bool is_done() override;
    void stop() override;
    void step(float delta) override;

    Action* get_inner_action() const { return inner_; }

private:
    Action* inner_;
    bool done_ = false;
};

} // namespace kive

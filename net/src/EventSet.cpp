// EventSet: one direction's registrations of a Poll_Select.
#include "EventSet.h"

namespace kivn {

// Keeps events in a dense list for walking, plus an index from event id to list position, where -1
// means not registered. Removal only leaves a hole, so positions hold during a walk until
// compact() closes the holes.
Event_Set::Event_Set(unsigned max) : max_(max), index_(max, -1)
{
    // Reserving the full id range means an insertion made while the poll is
    // walking the items never moves them.
    items_.reserve(max);
    ids_.reserve(max);
}

bool Event_Set::insert(Event* event)
{
    if (!event)
        return false;
    const unsigned id = event->get_event_id();
    if (id >= max_ || index_[id] != -1)
        return false;
    // The position is taken before the push, so it is the new item's own slot.
    index_[id] = static_cast<int>(items_.size());
    items_.push_back(event);
    ids_.push_back(id);
    return true;
}

void Event_Set::remove(Event* event)
{
    if (!event)
        return;
    const unsigned id = event->get_event_id();
    if (id >= max_ || index_[id] == -1)
        return;
    const int position = index_[id];
    items_[position] = nullptr;
    // Freed at once, so the id can be registered again before compaction, in a new slot at the
    // end.
    index_[id] = -1;
    removed_.push_back(position);
}

bool Event_Set::contains(const Event* event) const
{
    if (!event)
        return false;
    const unsigned id = event->get_event_id();
    return id < max_ && index_[id] != -1;
}

void Event_Set::compact()
{
    for (const int position : removed_) {
        // Trailing holes go first, so the item moved below is never null. With A, hole, C, hole,
        // the last hole is popped and C moves to position 1; position 3 is then past the end and
        // skipped.
        while (!items_.empty() && !items_.back()) {
            items_.pop_back();
            ids_.pop_back();
        }
        if (static_cast<std::size_t>(position) < items_.size()) {
            items_[position] = items_.back();
            ids_[position] = ids_.back();
            index_[ids_[position]] = position;
            items_.pop_back();
            ids_.pop_back();
        }
    }
    removed_.clear();
}

} // namespace kivn

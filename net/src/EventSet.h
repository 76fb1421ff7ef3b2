// EventSet: one direction's registrations of a Poll_Select. Items are kept
// densely in registration order; a removal nulls its slot and remembers the
// position, and compact() later fills the holes with the last items.
#pragma once

#include "KivnEvent.h"

#include <vector>

namespace kivn {

class Event_Set {
public:
    explicit Event_Set(unsigned max);

    bool insert(Event* event);
    void remove(Event* event);
    bool contains(const Event* event) const;
    // Where the event registered under id sits in the items, or -1.
    int position(unsigned id) const { return id < max_ ? index_[id] : -1; }
    void compact();

    // Positions may hold null after a removal until the next compaction.
    std::size_t count() const { return items_.size(); }
    Event* at(std::size_t position) const { return items_[position]; }

private:
    unsigned max_;
    std::vector<Event*> items_;
    // The id each item was registered under, so that compaction keeps the
    // index right even if an event's id is changed while it is registered.
    std::vector<unsigned> ids_;
    std::vector<int> index_;
    std::vector<int> removed_;
};

} // namespace kivn

// KiveListenerList: the ordered list of listeners the engine calls back (frame
// listeners of the root, input listeners, window-event listeners). Listeners
// are held by pointer and never owned. A listener may add or remove listeners,
// itself included, while the list is being walked: a removed one is not called
// again, even later in the same walk, and no other listener is skipped; one
// added during a walk is first called by the next walk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kive {

/// Listeners in registration order; safe to change while a walk calls them.
template <typename Listener>
class Listener_List {
public:
    // Appends; the same listener added twice is called twice. Null is ignored.
    void add(Listener* listener)
    {
        if (listener)
            entries_.push_back(listener);
    }

    // Removes the first entry equal to it, if any. During a walk the entry is
    // only cleared, so the positions of the others do not move under the walk.
    void remove(Listener* listener)
    {
        const auto it = std::find(entries_.begin(), entries_.end(), listener);
        if (it == entries_.end() || !listener)
            return;
        if (walking_ > 0) {
            *it = nullptr;
            cleared_ = true;
        } else {
            entries_.erase(it);
        }
    }

    // Calls call(listener) on every listener present when the walk started
    // and still present when its turn comes. Walks may nest.
    template <typename Call>
    void for_each(Call&& call)
    {
        Walk walk(*this);
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i)
            if (Listener* listener = entries_[i])
                call(listener);
    }

    bool empty() const { return size() == 0; }
    std::size_t size() const
    {
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](Listener* l) { return l != nullptr; }));
    }

private:
    // Counts the walks under way; the last one to end drops cleared entries,
    // also when a listener throws.
    class Walk {
    public:
        explicit Walk(Listener_List& list) : list_(list) { ++list_.walking_; }
        ~Walk()
        {
            if (--list_.walking_ == 0 && list_.cleared_) {
                list_.entries_.erase(std::remove(list_.entries_.begin(), list_.entries_.end(), nullptr),
                                     list_.entries_.end());
                list_.cleared_ = false;
            }
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        Listener_List& list_;
    };

    std::vector<Listener*> entries_;
    int walking_ = 0;
    bool cleared_ = false;
};

} // namespace kive

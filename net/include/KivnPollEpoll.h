// KivnPollEpoll: the epoll() loop, for servers with thousands of sockets.
// It keeps the registration lists and the dispatch rules of Poll_Select:
// errors, then reads, then writes; within a direction events are visited in
// their order in the list (a removal is filled by the last event at the
// next compaction); an event removed during dispatch is skipped, one added
// during dispatch is called in the same pass only if its handle was
// reported ready. Any descriptor number can be watched.
//
// The kernel set is level-triggered, like select(): an event that leaves
// bytes unread is reported again on the next round. Only a handle watched
// for errors alone (out-of-band data) is edge-triggered, so that a hung-up
// socket nobody reads does not wake the loop for ever.
//
// The poll keeps the kernel set in step at registration: an event's handle
// must not change while it is registered (closing it is fine; the kernel
// drops a closed descriptor, and the event is skipped until removed).
//
// epoll is Linux's: elsewhere (Windows) this back end does not exist and
// servers use Poll_Select.
#pragma once

#ifdef __linux__

#include "KivnPoll.h"

#include <sys/epoll.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kivn {

class Event_Set;

class Poll_Epoll : public Poll {
public:
    // Accepts event ids 0 .. max - 1.
    explicit Poll_Epoll(int max);
    ~Poll_Epoll() override;

    Poll_Epoll(const Poll_Epoll&) = delete;
    Poll_Epoll& operator=(const Poll_Epoll&) = delete;

    unsigned open_max() const;
    // False when the kernel refused an epoll instance (every insert of a
    // real handle is then refused too).
    bool is_ready() const { return epoll_fd_ >= 0; }

    // One round: wait in epoll_wait (without limit when block is true, else
    // for the given time, rounded up to whole milliseconds) and call back
    // every ready event. Always true.
    bool perform(bool block, long seconds, long microseconds) override;
    const char* name() const override { return "epoll"; }

    bool open(Event* event) override;
    bool close(Event* event) override;
    bool in_read(Event* event) override;
    bool in_write(Event* event) override;
    bool in_error(Event* event) override;
    // False for an id at or above max, a second registration, or a handle
    // the kernel will not watch (said once through the logger).
    bool insert_read(Event* event) override;
    bool insert_write(Event* event) override;
    bool insert_error(Event* event) override;
    void remove_read(Event* event) override;
    void remove_write(Event* event) override;
    void remove_error(Event* event) override;
    bool event_read(Event* event) override;
    bool event_write(Event* event) override;
    bool event_error(Event* event) override;

private:
    enum Direction { direction_read = 0, direction_write = 1, direction_error = 2 };
    struct Watcher {
        unsigned id;
        Direction direction;
    };

    bool insert(Direction direction, Event* event);
    void remove(Direction direction, Event* event);
    bool update_kernel(unsigned handle);
    void dispatch(Direction direction);
    bool ready(unsigned handle, Direction direction) const;
    Event_Set& set_of(Direction direction) const;

    int epoll_fd_;
    unsigned max_;
    std::unique_ptr<Event_Set> sets_[3];
    // The handle each id was registered with, per direction.
    std::vector<unsigned> registered_handle_[3];
    // Per descriptor: the registrations that watch it.
    std::vector<std::vector<Watcher>> watchers_;
    // Per descriptor: the interest last given to the kernel (0: none), so
    // that a new descriptor is added in one call rather than a failed
    // modify and an add.
    std::vector<std::uint32_t> kernel_interest_;
    std::size_t watcher_count_;
    // This round's readiness per descriptor (one bit per direction) and
    // the descriptors the kernel reported.
    std::vector<unsigned char> ready_;
    std::vector<int> reported_;
    std::vector<epoll_event> kernel_events_;
    std::vector<int> positions_; // scratch of dispatch
    bool told_refusal_;
};

} // namespace kivn

#endif // __linux__

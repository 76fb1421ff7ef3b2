// KivnPollSelect: the select() loop. Each direction keeps a dense list of its
// registered events plus an id index, so registration, removal and lookup
// cost constant time; removals leave holes that are compacted before the
// next wait, which makes removing (or adding) events from inside a callback
// safe.
//
// select() can only watch descriptors below FD_SETSIZE (1024; on Windows:
// at most FD_SETSIZE sockets per set, whatever their handles). On Linux,
// registering an event whose handle is at or above it is refused (insert
// answers false) and said once through the logger; a server that needs
// more descriptors uses Poll_Epoll. An event with no handle yet (-1) may be
// registered and is skipped until it has one.
#pragma once

#include "KivnPoll.h"

#include "KivnSocketSystem.h"

#include <memory>

namespace kivn {

class Event_Set;

/// The poll loop on select(): constant-time registration and removal, and one pass of callbacks per
/// perform().
class Poll_Select : public Poll {
public:
    // Accepts event ids 0 .. max - 1.
    explicit Poll_Select(int max);
    ~Poll_Select() override;

    // A poll owns its registration lists; a copy would either share them or
    // register foreign events twice, so polls are not copied.
    Poll_Select(const Poll_Select&) = delete;
    Poll_Select& operator=(const Poll_Select&) = delete;

    unsigned open_max() const;

    // One round: wait in select (without limit when block is true, else for
    // the given time) and call back every ready event. Always true.
    bool perform(bool block, long seconds, long microseconds) override;
    const char* name() const override { return "select"; }

    // True when the event's id is usable and the event is registered nowhere.
    bool open(Event* event) override;
    bool close(Event* event) override;
    bool in_read(Event* event) override;
    bool in_write(Event* event) override;
    bool in_error(Event* event) override;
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
    bool unregistered(Event* event) const;
    bool can_watch(Event* event);
    int fill_descriptors(Event_Set& set, fd_set& descriptors, int highest, bool* any);
    void dispatch_error();
    void dispatch_read();
    void dispatch_write();

    fd_set read_fds_;
    fd_set write_fds_;
    fd_set error_fds_;
    std::unique_ptr<Event_Set> read_set_;
    std::unique_ptr<Event_Set> write_set_;
    std::unique_ptr<Event_Set> error_set_;
    unsigned max_;
    bool told_limit_; // the FD_SETSIZE refusal is logged once
};

} // namespace kivn

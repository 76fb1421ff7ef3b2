// KivnPoll: the interface of a readiness loop. Events are registered per
// direction (read, write, error) under their id and called back when their
// handle is ready. Every back end (select, epoll, io_uring) runs through the
// same perform call, so a program may pick one at run time (KivnPollFactory.h).
#pragma once

#include "KivnEvent.h"

namespace kivn {

/// The interface of a readiness loop: events registered for read, write or error are called back
/// when their socket is ready.
class Poll {
public:
    virtual ~Poll() {}

    virtual bool open(Event* event) = 0;
    virtual bool close(Event* event) = 0;
    virtual bool in_read(Event* event) = 0;
    virtual bool in_write(Event* event) = 0;
    virtual bool in_error(Event* event) = 0;
    virtual bool insert_read(Event* event) = 0;
    virtual bool insert_write(Event* event) = 0;
    virtual bool insert_error(Event* event) = 0;
    virtual void remove_read(Event* event) = 0;
    virtual void remove_write(Event* event) = 0;
    virtual void remove_error(Event* event) = 0;
    virtual bool event_read(Event* event) = 0;
    virtual bool event_write(Event* event) = 0;
    virtual bool event_error(Event* event) = 0;

    // One round: wait (without limit when block is true, else for the given
    // time) and call back every ready event. Always true.
    virtual bool perform(bool block, long seconds, long microseconds) = 0;
    // The back end's short name: "select", "epoll" or "uring".
    virtual const char* name() const = 0;
};

} // namespace kivn

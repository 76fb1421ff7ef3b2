// KivnEvent: the base of everything a poll can watch. An event carries the
// socket handle the poll waits on and the small id under which it is
// registered; the poll calls it back when its handle is ready.
#pragma once

#include "KivnSocket.h"

namespace kivn {

/// The base of everything a poll loop can watch: a socket handle, an id, and the callbacks for
/// read, write and error readiness.
class Event {
public:
    static constexpr unsigned invalid_id = ~0u;

    Event() : handle_(), event_id_(invalid_id) {}
    virtual ~Event() {}

    // Called by the poll when the handle is readable, writable or in error.
    // The poll ignores the answers; they are the event's own report.
    virtual bool event_read() = 0;
    virtual bool event_write() = 0;
    virtual bool event_error() = 0;

    unsigned get_handle() const { return handle_.get_handle(); }
    void set_handle(unsigned handle) { handle_.set_handle(handle); }
    unsigned get_event_id() const { return event_id_; }
    void set_event_id(unsigned id) { event_id_ = id; }
    void clear() { handle_.clear(); } // forgets the handle, keeps the id

protected:
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    // The handle is kept as a Socket so that socket-owning events can lend
    // it out as one.
    Socket handle_;

private:
    unsigned event_id_;
};

} // namespace kivn

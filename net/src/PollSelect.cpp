// KivnPollSelect: the select() loop.
#include "KivnPollSelect.h"

#include "EventSet.h"
#include "KivnLogger.h"
#include "SocketLibrary.h"

#include <sys/time.h>

namespace kivn {

namespace {

// FD_SET and FD_ISSET index a fixed-size bitmap without checking the range, so the filling and
// dispatching below both put a handle through this test first.
bool watchable(unsigned handle)
{
    return handle != Socket::invalid_handle && select_can_watch(handle);
}

// Carries whole seconds out of the microseconds, since select() expects tv_usec below a million: 1
// s and 2500000 us become 3 s and 500000 us. Negative parts count as zero, so -1 and 0 mean a
// check without waiting.
timeval make_timeout(long seconds, long microseconds)
{
    if (seconds < 0)
        seconds = 0;
    if (microseconds < 0)
        microseconds = 0;
    seconds += microseconds / 1000000;
    microseconds %= 1000000;
    timeval limit;
    limit.tv_sec = seconds;
    limit.tv_usec = microseconds;
    return limit;
}

} // namespace

// A max of zero or less gives a capacity of 0, and open() then refuses every event, as no id is
// below 0.
Poll_Select::Poll_Select(int max)
    : max_(max > 0 ? static_cast<unsigned>(max) : 0u), told_limit_(false)
{
    // The sets are cleared so that the object never holds indeterminate bits.
    socket_library_start();
    FD_ZERO(&read_fds_);
    FD_ZERO(&write_fds_);
    FD_ZERO(&error_fds_);
    read_set_.reset(new Event_Set(max_));
    write_set_.reset(new Event_Set(max_));
    error_set_.reset(new Event_Set(max_));
}

Poll_Select::~Poll_Select()
{
    error_set_->compact();
    read_set_->compact();
    write_set_->compact();
    // Balances the socket_library_start() of the constructor.
    socket_library_stop();
}

unsigned Poll_Select::open_max() const { return max_; }

// Returns the larger of `highest` and the descriptors added, so that perform() can chain the three
// sets: 4 and 9 in the first, then 7 in the second, leave 9. `any` is needed besides, because a
// highest of 0 can mean descriptor 0 or none.
int Poll_Select::fill_descriptors(Event_Set& set, fd_set& descriptors, int highest, bool* any)
{
    for (std::size_t position = 0; position < set.count(); ++position) {
        const Event* event = set.at(position);
        if (!event || event->get_event_id() == Event::invalid_id)
            continue;
        const unsigned handle = event->get_handle();
        if (!watchable(handle))
            continue;
        const int fd = static_cast<int>(handle);
        FD_SET(fd, &descriptors);
        *any = true;
        if (fd > highest)
            highest = fd;
    }
    return highest;
}

void Poll_Select::dispatch_error()
{
    // Compacted before the loop and not within it, so that positions hold while callbacks run.
    error_set_->compact();
    // The count is read on every step: callbacks may append events.
    for (std::size_t position = 0; position < error_set_->count(); ++position) {
        Event* event = error_set_->at(position);
        // Event and handle are looked up afresh at each step, since an earlier callback may have
        // changed them. The bit belongs to the handle, not the event: an event appended during the
        // pass is called too if select() reported its handle.
        if (event && event->get_event_id() != Event::invalid_id && watchable(event->get_handle())
            && FD_ISSET(static_cast<int>(event->get_handle()), &error_fds_))
            event_error(event);
    }
}

void Poll_Select::dispatch_read()
{
    read_set_->compact();
    for (std::size_t position = 0; position < read_set_->count(); ++position) {
        Event* event = read_set_->at(position);
        if (event && event->get_event_id() != Event::invalid_id && watchable(event->get_handle())
            && FD_ISSET(static_cast<int>(event->get_handle()), &read_fds_))
            event_read(event);
    }
}

void Poll_Select::dispatch_write()
{
    write_set_->compact();
    for (std::size_t position = 0; position < write_set_->count(); ++position) {
        Event* event = write_set_->at(position);
        if (event && event->get_event_id() != Event::invalid_id && watchable(event->get_handle())
            && FD_ISSET(static_cast<int>(event->get_handle()), &write_fds_))
            event_write(event);
    }
}

// Runs one round: rebuild the descriptor sets, wait, then call back errors before reads and reads
// before writes. The sets are rebuilt each time because select() overwrites them with its results.
// The answer is true on each path, so it doesn't tell whether anything was ready.
bool Poll_Select::perform(bool block, long seconds, long microseconds)
{
    FD_ZERO(&read_fds_);
    FD_ZERO(&write_fds_);
    FD_ZERO(&error_fds_);

    error_set_->compact();
    read_set_->compact();
    write_set_->compact();
    if (error_set_->count() == 0 && read_set_->count() == 0 && write_set_->count() == 0)
        return true;

    bool any = false;
    int highest = 0;
    highest = fill_descriptors(*error_set_, error_fds_, highest, &any);
    highest = fill_descriptors(*read_set_, read_fds_, highest, &any);
    highest = fill_descriptors(*write_set_, write_fds_, highest, &any);
    // With every set empty select() would sleep for ever (or for the whole
    // time limit) waiting on nothing; treat it as the failed call it is.
    if (!any)
        return true;

    timeval limit = make_timeout(seconds, microseconds);
    // The first argument is one past the highest descriptor: 10 when that is 9. When blocking, the
    // time limit is ignored.
    const int ready = ::select(highest + 1, &read_fds_, &write_fds_, &error_fds_,
                               block ? nullptr : &limit);
    // After a failure, such as a signal's EINTR, the descriptor sets can't be relied on, so
    // nothing is dispatched this round.
    if (ready < 0)
        return true;

    dispatch_error();
    dispatch_read();
    dispatch_write();
    return true;
}

// With a max of 64, ids 0 to 63 pass, provided the event is in none of the three sets.
bool Poll_Select::unregistered(Event* event) const
{
    return event && event->get_event_id() < max_ && !read_set_->contains(event)
        && !write_set_->contains(event) && !error_set_->contains(event);
}

bool Poll_Select::open(Event* event) { return unregistered(event); }
// Succeeds only once the event has been removed from every set; neither open() nor close() changes
// any state.
bool Poll_Select::close(Event* event) { return unregistered(event); }

bool Poll_Select::in_read(Event* event) { return read_set_->contains(event); }
bool Poll_Select::in_write(Event* event) { return write_set_->contains(event); }
bool Poll_Select::in_error(Event* event) { return error_set_->contains(event); }

// A handle select() cannot hold is refused at the door rather than kept
// and silently never watched: a server past the limit must hear about it.
bool Poll_Select::can_watch(Event* event)
{
    // An event without a handle may register: fill_descriptors() passes over it until it has one.
    if (!event || event->get_handle() == Socket::invalid_handle || watchable(event->get_handle()))
        return true;
    // Logged once per poll object, though each later event past the limit is still refused.
    if (!told_limit_) {
        told_limit_ = true;
        log_error("Poll_Select: descriptor %u is at or above FD_SETSIZE (%d) and cannot be "
                  "watched by select(); refused (a server of this size needs Poll_Epoll)",
                  event->get_handle(), FD_SETSIZE);
    }
    return false;
}

// can_watch() goes first, so a refused event never enters the set.
bool Poll_Select::insert_read(Event* event) { return can_watch(event) && read_set_->insert(event); }
bool Poll_Select::insert_write(Event* event) { return can_watch(event) && write_set_->insert(event); }
bool Poll_Select::insert_error(Event* event) { return can_watch(event) && error_set_->insert(event); }

void Poll_Select::remove_read(Event* event) { read_set_->remove(event); }
void Poll_Select::remove_write(Event* event) { write_set_->remove(event); }
void Poll_Select::remove_error(Event* event) { error_set_->remove(event); }

// The dispatch loops ignore the result of these three calls.
bool Poll_Select::event_read(Event* event) { return event && event->event_read(); }
bool Poll_Select::event_write(Event* event) { return event && event->event_write(); }
bool Poll_Select::event_error(Event* event) { return event && event->event_error(); }

} // namespace kivn

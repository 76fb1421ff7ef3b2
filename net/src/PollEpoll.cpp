// KivnPollEpoll: the epoll() loop, for servers with thousands of sockets.
#include "KivnPollEpoll.h"

#ifdef __linux__

#include "EventSet.h"
#include "KivnLogger.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivn {

namespace {

const std::size_t first_batch = 64;
const std::size_t largest_batch = 16384;

unsigned char bit_of(int direction) { return static_cast<unsigned char>(1u << direction); }

int timeout_ms(bool block, long seconds, long microseconds)
{
    if (block)
        return -1;
    if (seconds < 0)
        seconds = 0;
    if (microseconds < 0)
        microseconds = 0;
    // Rounded up: a short wait must not turn into a busy poll.
    const long long ms = static_cast<long long>(seconds) * 1000 + (microseconds + 999) / 1000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

} // namespace

Poll_Epoll::Poll_Epoll(int max)
    : epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)), max_(max > 0 ? static_cast<unsigned>(max) : 0u),
      watcher_count_(0), kernel_events_(first_batch), told_refusal_(false)
{
    if (epoll_fd_ < 0)
        log_error("Poll_Epoll: no epoll instance: %s", std::strerror(errno));
    for (int d = 0; d < 3; ++d) {
        sets_[d].reset(new Event_Set(max_));
        registered_handle_[d].assign(max_, Socket::invalid_handle);
    }
}

Poll_Epoll::~Poll_Epoll()
{
    for (auto& set : sets_)
        set->compact();
    if (epoll_fd_ >= 0)
        ::close(epoll_fd_);
}

unsigned Poll_Epoll::open_max() const { return max_; }

Event_Set& Poll_Epoll::set_of(Direction direction) const { return *sets_[direction]; }

// Brings the kernel's interest in one descriptor in line with the
// registrations that watch it. Add and modify fall back on each other: a
// descriptor closed while registered has left the kernel set on its own,
// and its number may since belong to a new socket.
bool Poll_Epoll::update_kernel(unsigned handle)
{
    if (epoll_fd_ < 0)
        return false;
    const int fd = static_cast<int>(handle);
    std::uint32_t wanted = 0;
    for (const Watcher& w : watchers_[handle])
        wanted |= w.direction == direction_read ? EPOLLIN : w.direction == direction_write ? EPOLLOUT : EPOLLPRI;
    if (handle >= kernel_interest_.size())
        kernel_interest_.resize(static_cast<std::size_t>(handle) + 1, 0);
    std::uint32_t& given = kernel_interest_[handle];
    if (wanted == 0) {
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
        given = 0;
        return true;
    }
    if (wanted == EPOLLPRI)
        wanted |= EPOLLET;
    epoll_event change;
    std::memset(&change, 0, sizeof(change));
    change.events = wanted;
    change.data.fd = fd;
    // What the kernel holds is usually what we gave it; when a descriptor
    // was closed while watched (or its number reused) the first try fails
    // and the other one is right.
    const int first = given ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    const int second = given ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    const int mismatch = given ? ENOENT : EEXIST;
    if (::epoll_ctl(epoll_fd_, first, fd, &change) == 0
        || (errno == mismatch && ::epoll_ctl(epoll_fd_, second, fd, &change) == 0)) {
        given = wanted;
        return true;
    }
    given = 0;
    return false;
}

bool Poll_Epoll::insert(Direction direction, Event* event)
{
    Event_Set& set = set_of(direction);
    if (!set.insert(event))
        return false;
    const unsigned id = event->get_event_id();
    const unsigned handle = event->get_handle();
    registered_handle_[direction][id] = handle;
    if (handle == Socket::invalid_handle)
        return true; // skipped until it has a handle, as select() does
    if (handle >= watchers_.size())
        watchers_.resize(static_cast<std::size_t>(handle) + 1);
    watchers_[handle].push_back(Watcher{id, direction});
    ++watcher_count_;
    if (update_kernel(handle))
        return true;
    const int error = errno;
    remove(direction, event);
    if (!told_refusal_) {
        told_refusal_ = true;
        log_error("Poll_Epoll: descriptor %u cannot be watched: %s", handle, std::strerror(error));
    }
    return false;
}

void Poll_Epoll::remove(Direction direction, Event* event)
{
    Event_Set& set = set_of(direction);
    if (!set.contains(event))
        return;
    const unsigned id = event->get_event_id();
    const unsigned handle = registered_handle_[direction][id];
    registered_handle_[direction][id] = Socket::invalid_handle;
    set.remove(event);
    if (handle == Socket::invalid_handle || handle >= watchers_.size())
        return;
    std::vector<Watcher>& list = watchers_[handle];
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id && list[i].direction == direction) {
            list[i] = list.back();
            list.pop_back();
            --watcher_count_;
            break;
        }
    update_kernel(handle);
}

bool Poll_Epoll::ready(unsigned handle, Direction direction) const
{
    return handle < ready_.size() && (ready_[handle] & bit_of(direction));
}

void Poll_Epoll::dispatch(Direction direction)
{
    Event_Set& set = set_of(direction);
    set.compact();
    const std::size_t listed = set.count();
    // The ready registrations, in list order; the list itself only grows
    // (at its end) until the next compaction, so positions hold.
    positions_.clear();
    for (const int fd : reported_) {
        if (!(ready_[fd] & bit_of(direction)))
            continue;
        for (const Watcher& w : watchers_[fd])
            if (w.direction == direction) {
                const int position = set.position(w.id);
                if (position >= 0)
                    positions_.push_back(position);
            }
    }
    std::sort(positions_.begin(), positions_.end());
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    auto call = [&](std::size_t position) {
        Event* event = set.at(position);
        if (!event || event->get_event_id() == Event::invalid_id || !ready(event->get_handle(), direction))
            return;
        if (direction == direction_error)
            event_error(event);
        else if (direction == direction_read)
            event_read(event);
        else
            event_write(event);
    };
    for (const int position : positions_)
        call(static_cast<std::size_t>(position));
    // Registered during this pass: called when their handle was reported.
    for (std::size_t position = listed; position < set.count(); ++position)
        call(position);
}

bool Poll_Epoll::perform(bool block, long seconds, long microseconds)
{
    sets_[direction_error]->compact();
    sets_[direction_read]->compact();
    sets_[direction_write]->compact();
    // Nothing the kernel watches: waiting would sleep on nothing.
    if (watcher_count_ == 0 || epoll_fd_ < 0)
        return true;

    const int count = ::epoll_wait(epoll_fd_, kernel_events_.data(), static_cast<int>(kernel_events_.size()),
                                   timeout_ms(block, seconds, microseconds));
    if (count <= 0)
        return true;
    reported_.clear();
    unsigned char any = 0; // the directions anything is ready for
    for (int i = 0; i < count; ++i) {
        const int fd = kernel_events_[i].data.fd;
        const std::uint32_t what = kernel_events_[i].events;
        if (fd < 0)
            continue;
        if (static_cast<std::size_t>(fd) >= ready_.size())
            ready_.resize(static_cast<std::size_t>(fd) + 1, 0);
        // As select() sees it: a hang-up or an error makes a socket
        // readable and writable (the call then reports what happened);
        // out-of-band data is the "error" direction.
        unsigned char bits = 0;
        if (what & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
            bits |= bit_of(direction_read);
        if (what & (EPOLLOUT | EPOLLHUP | EPOLLERR))
            bits |= bit_of(direction_write);
        if (what & EPOLLPRI)
            bits |= bit_of(direction_error);
        if (!ready_[fd])
            reported_.push_back(fd);
        ready_[fd] |= bits;
        any |= bits;
    }
    // A full batch: there may be more ready than fitted; take more next time.
    if (static_cast<std::size_t>(count) == kernel_events_.size() && kernel_events_.size() < largest_batch)
        kernel_events_.resize(kernel_events_.size() * 2);

    // A direction nothing is ready for has nothing to call, not even an
    // event added during this round (it is called only when reported).
    for (const Direction d : {direction_error, direction_read, direction_write})
        if (any & bit_of(d))
            dispatch(d);
    for (const int fd : reported_)
        ready_[fd] = 0;
    return true;
}

bool Poll_Epoll::open(Event* event)
{
    return event && event->get_event_id() < max_ && !in_read(event) && !in_write(event) && !in_error(event);
}
bool Poll_Epoll::close(Event* event) { return open(event); }

bool Poll_Epoll::in_read(Event* event) { return sets_[direction_read]->contains(event); }
bool Poll_Epoll::in_write(Event* event) { return sets_[direction_write]->contains(event); }
bool Poll_Epoll::in_error(Event* event) { return sets_[direction_error]->contains(event); }

bool Poll_Epoll::insert_read(Event* event) { return insert(direction_read, event); }
bool Poll_Epoll::insert_write(Event* event) { return insert(direction_write, event); }
bool Poll_Epoll::insert_error(Event* event) { return insert(direction_error, event); }

void Poll_Epoll::remove_read(Event* event) { remove(direction_read, event); }
void Poll_Epoll::remove_write(Event* event) { remove(direction_write, event); }
void Poll_Epoll::remove_error(Event* event) { remove(direction_error, event); }

bool Poll_Epoll::event_read(Event* event) { return event && event->event_read(); }
bool Poll_Epoll::event_write(Event* event) { return event && event->event_write(); }
bool Poll_Epoll::event_error(Event* event) { return event && event->event_error(); }

} // namespace kivn

#endif // __linux__

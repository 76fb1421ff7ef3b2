// KivnPollFactory: the poll back end chosen at run time. "best" is io_uring
// where the kernel gives a ring, else epoll, else select; a named back end
// that is missing or refused here falls back the same way (io_uring to
// epoll, epoll to select), and the reason is logged once per process.
// Windows has select alone.
#pragma once

#include "KivnPoll.h"

#include <memory>

namespace kivn {

enum class Poll_Kind { best, select, epoll, uring };

// "best", "select", "epoll" or "uring"; false (kind unchanged) for anything else.
bool parse_poll_kind(const char* text, Poll_Kind* kind);
const char* poll_kind_name(Poll_Kind kind);

// A poll for event ids 0 .. max - 1 on the asked back end, or on the one it
// falls back to; name() says which it is. Never null.
std::unique_ptr<Poll> create_poll(Poll_Kind kind, int max);

} // namespace kivn

// PollFactory: create_poll and the names of the back ends. The fallback is
// said once per process: a server making a poll per listener, or a load
// player per thread, would otherwise repeat the same line many times.
#include "KivnPollFactory.h"

#include "KivnLogger.h"
#include "KivnPollSelect.h"
#ifdef __linux__
#include "KivnPollEpoll.h"
#include "KivnPollUring.h"
#endif

#include <cstring>
#include <mutex>

namespace kivn {

namespace {

const char* const kind_names[] = {"best", "select", "epoll", "uring"};

std::once_flag told_fallback;

void tell_fallback_once(const char* what)
{
    std::call_once(told_fallback, [what] { log_error("kivn poll: %s", what); });
}

} // namespace

bool parse_poll_kind(const char* text, Poll_Kind* kind)
{
    if (!text || !kind)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!std::strcmp(text, kind_names[i])) {
            *kind = static_cast<Poll_Kind>(i);
            return true;
        }
    return false;
}

const char* poll_kind_name(Poll_Kind kind)
{
    const int i = static_cast<int>(kind);
    return i >= 0 && i < 4 ? kind_names[i] : "?";
}

std::unique_ptr<Poll> create_poll(Poll_Kind kind, int max)
{
#ifdef __linux__
    if (kind == Poll_Kind::best || kind == Poll_Kind::uring) {
        std::unique_ptr<Poll_Uring> uring(new Poll_Uring(max));
        if (uring->is_ready())
            return std::unique_ptr<Poll>(uring.release());
        const std::string why = "io_uring refused (" + uring->refusal() + "); polling with epoll";
        tell_fallback_once(why.c_str());
        kind = Poll_Kind::epoll;
    }
    if (kind == Poll_Kind::epoll) {
        std::unique_ptr<Poll_Epoll> epoll(new Poll_Epoll(max));
        if (epoll->is_ready())
            return std::unique_ptr<Poll>(epoll.release());
        tell_fallback_once("epoll refused; polling with select");
    }
#else
    if (kind == Poll_Kind::epoll || kind == Poll_Kind::uring)
        tell_fallback_once("epoll and io_uring are Linux's; polling with select");
#endif
    return std::unique_ptr<Poll>(new Poll_Select(max));
}

} // namespace kivn

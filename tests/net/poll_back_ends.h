// The poll back ends the network tests run over: select everywhere, epoll
// and io_uring on Linux. io_uring may be refused (a container's seccomp
// filter, kernel.io_uring_disabled): its cases are then skipped saying why,
// while the factory's tests check what programs get instead.
#pragma once

#include "KivnPollSelect.h"
#ifndef _WIN32
#include "KivnPollEpoll.h"
#include "KivnPollUring.h"
#endif

#include <gtest/gtest.h>

#include <string>

namespace net_test {

#ifdef _WIN32
using Poll_Back_Ends = testing::Types<kivn::Poll_Select>;
#else
using Poll_Back_Ends = testing::Types<kivn::Poll_Select, kivn::Poll_Epoll, kivn::Poll_Uring>;
#endif

// Names the typed cases after the back end ("select", "epoll", "uring").
struct Poll_Back_End_Names {
    template <class P>
    static std::string GetName(int)
    {
        P poll(1);
        return poll.name();
    }
};

// Skips the case when the machine has no such back end.
template <class P>
inline void skip_unless_usable()
{
}
#ifndef _WIN32
template <>
inline void skip_unless_usable<kivn::Poll_Uring>()
{
    kivn::Poll_Uring probe(1);
    if (!probe.is_ready())
        GTEST_SKIP() << "no io_uring here: " << probe.refusal();
}
#endif

} // namespace net_test

// Server_Poll: the poll loop the game server and the load players run on:
// kivn's epoll back end where there is one (Linux, thousands of
// connections), its select loop elsewhere.
#pragma once

#ifdef __linux__
#include "KivnPollEpoll.h"
namespace hall {
typedef kivn::Poll_Epoll Server_Poll;
}
#else
#include "KivnPollSelect.h"
namespace hall {
typedef kivn::Poll_Select Server_Poll;
}
#endif

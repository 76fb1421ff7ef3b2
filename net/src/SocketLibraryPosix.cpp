// The socket library on Linux: always there, and select() indexes a fixed
// bitmap, so a descriptor at or above FD_SETSIZE would be written past the
// end of the set and is never watched.
#include "SocketLibrary.h"

#include "KivnSocketSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivn {

bool socket_library_start() { return true; }
void socket_library_stop() {}

bool select_can_watch(unsigned handle) { return handle < static_cast<unsigned>(FD_SETSIZE); }

Call_Failure last_call_failure()
{
    switch (errno) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
        return Call_Failure::would_block;
    case ECONNABORTED:
        return Call_Failure::gone_before_taken;
    case EMFILE:
    case ENFILE:
        return Call_Failure::out_of_descriptors;
    default:
        return Call_Failure::failed;
    }
}

int take_reserve_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

void release_reserve_descriptor(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace kivn

// The socket library on Linux: always there, and select() indexes a fixed
// bitmap, so a descriptor at or above FD_SETSIZE would be written past the
// end of the set and is never watched.
#include "SocketLibrary.h"

#include "KivnSocketSystem.h"

namespace kivn {

bool socket_library_start() { return true; }
void socket_library_stop() {}

bool select_can_watch(unsigned handle) { return handle < static_cast<unsigned>(FD_SETSIZE); }

} // namespace kivn

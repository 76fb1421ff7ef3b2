// Windows Sockets 2.2: started by every poll and stopped again when it goes
// (WSAStartup and WSACleanup count their calls). select()'s sets are arrays
// of up to FD_SETSIZE sockets, so any handle can be watched; the set's count
// is what runs out, and the loop stops adding there.
// The library is also started once while kivn.dll is loaded, so a socket
// made before any poll exists (a test, a tool) works as well instead of
// failing with "not initialised".
#include "SocketLibrary.h"

#include "KivnSocketSystem.h"

namespace kivn {

bool socket_library_start()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void socket_library_stop() { WSACleanup(); }

bool select_can_watch(unsigned) { return true; }

Call_Failure last_call_failure()
{
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
        return Call_Failure::would_block;
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return Call_Failure::gone_before_taken;
    case WSAEMFILE:
    case WSAENOBUFS:
        return Call_Failure::out_of_descriptors;
    default:
        return Call_Failure::failed;
    }
}

// Winsock has no per-process descriptor table to run out of in the same
// way: no reserve is kept, and a shortage ends the accept loop.
int take_reserve_descriptor() { return -1; }
void release_reserve_descriptor(int) {}

namespace {

struct Library_While_Loaded {
    Library_While_Loaded() { started = socket_library_start(); }
    ~Library_While_Loaded()
    {
        if (started)
            socket_library_stop();
    }
    bool started = false;
};

const Library_While_Loaded library_while_loaded;

} // namespace

} // namespace kivn

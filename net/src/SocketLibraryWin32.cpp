// Windows Sockets 2.2: started by every poll and stopped again when it goes
// (WSAStartup and WSACleanup count their calls). select()'s sets are arrays
// of up to FD_SETSIZE sockets, so any handle can be watched; the set's count
// is what runs out, and the loop stops adding there.
// The library is also started once while kivn.dll is loaded, so a socket
// made before any poll exists (a test, a tool) works as well instead of
// failing with "not initialised".
#include "SocketLibrary.h"

#include "KivnSocketSystem.h"

#include <cerrno>

namespace kivn {

bool socket_library_start()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void socket_library_stop() { WSACleanup(); }

bool select_can_watch(unsigned) { return true; }

int socket_call_result(int result)
{
    if (result != SOCKET_ERROR)
        return result;
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK: errno = EWOULDBLOCK; break;
    case WSAEINTR: errno = EINTR; break;
    case WSAEINPROGRESS: errno = EINPROGRESS; break;
    case WSAECONNRESET: errno = ECONNRESET; break;
    case WSAECONNABORTED: errno = ECONNABORTED; break;
    case WSAECONNREFUSED: errno = ECONNREFUSED; break;
    case WSAENOTCONN: errno = ENOTCONN; break;
    case WSAESHUTDOWN: errno = EPIPE; break;
    case WSAEMSGSIZE: errno = EMSGSIZE; break;
    case WSAENOBUFS: errno = ENOBUFS; break;
    case WSAETIMEDOUT: errno = ETIMEDOUT; break;
    case WSAENOTSOCK: errno = EBADF; break;
    default: errno = EIO; break;
    }
    return result;
}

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

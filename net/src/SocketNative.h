// SocketNative: the system's own socket handle type and the conversion from
// the 32-bit handle the library's interface keeps, shared by the socket
// wrappers of both systems.
#pragma once

#include "KivnSocketSystem.h"

namespace kivn {

#ifdef _WIN32
using Native_Socket = SOCKET;
#else
using Native_Socket = int;
#endif

inline Native_Socket native_socket(unsigned handle) { return static_cast<Native_Socket>(handle); }

} // namespace kivn

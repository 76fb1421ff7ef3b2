// SocketLibrary: what differs between the desktops' socket libraries for
// the select loop: starting and stopping the library (Windows Sockets 2.2
// must be started before any socket call; elsewhere nothing), and which
// handles select() can watch.
#pragma once

namespace kivn {

// Starts the library once more (calls nest); false when it cannot start.
bool socket_library_start();
// Undoes one socket_library_start.
void socket_library_stop();

// Whether select() can watch this (valid) handle at all.
bool select_can_watch(unsigned handle);

} // namespace kivn

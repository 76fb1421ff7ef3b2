// SocketLibrary: what differs between the desktops' socket libraries:
// starting and stopping the library (Windows Sockets 2.2 must be started
// before any socket call; elsewhere nothing), which handles select() can
// watch, how a failed call's error reads, and the listener's reserve
// descriptor for running out of them.
#pragma once

namespace kivn {

// Starts the library once more (calls nest); false when it cannot start.
bool socket_library_start();
// Undoes one socket_library_start.
void socket_library_stop();

// Whether select() can watch this (valid) handle at all.
bool select_can_watch(unsigned handle);

// What the last failed socket call of this thread means.
enum class Call_Failure {
    would_block,        // nothing now (or interrupted): try again later
    gone_before_taken,  // accept: that connection went before it was taken
    out_of_descriptors, // the process or the system has no descriptor left
    failed,             // anything else
};
Call_Failure last_call_failure();

// A descriptor kept aside for a shortage (-1 where the system needs none,
// or none could be had), and its release.
int take_reserve_descriptor();
void release_reserve_descriptor(int descriptor);

} // namespace kivn

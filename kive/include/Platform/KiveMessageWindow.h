// KiveMessageWindow: hidden message windows shared between processes.
//
// A message window is a 32-bit non-zero handle with a procedure in its own
// process. Each window owns an AF_UNIX datagram socket bound at
// "<dir>/wnd-<handle as 8 lowercase hex digits>", where <dir> is
// "$XDG_RUNTIME_DIR/kive" or "/tmp/kive-<uid>". Handles are
// ((pid & 0xFFFFFF) << 8) | n with n in 1..255, so any process can address a
// window from its handle alone, the way a window handle works on the desktop.
//
// Datagrams (little-endian u32 fields):
//   copy-data (0x4A): msg, wparam = sender handle, dwData, cbData, then cbData bytes;
//   any other message: msg, wparam, lparam (12 bytes).
// Anything else is dropped on receipt. The directory must be a real directory
// owned by the user and closed to group and others; when it is not, nothing is
// sent or received.
//
// Procedures run on the thread that calls pump_message_windows().
//
// On Windows the same interface is made of real hidden Win32 windows
// (WM_COPYDATA, SendMessageA, PostMessageA, IsWindow); the socket directory
// below exists only on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kive {
namespace platform {

using Window_Handle = std::uint32_t;

// The copy-data message; its lparam points at a Copy_Data.
constexpr std::uint32_t Msg_Copy_Data = 0x004A;

/// The payload of a copy-data message between processes: a number and a block of bytes.
// The payload of a copy-data message as its procedure sees it. lpData stays
// valid only for the duration of the procedure call.
struct Copy_Data
{
    std::uint32_t dwData;
    std::uint32_t cbData;
    const void* lpData;
};

// A window procedure: the window, the message, its wparam and lparam (for
// copy-data, lparam is the address of a Copy_Data) and the user data given at
// creation. The result is not carried back to the sender.
using Window_Procedure = std::intptr_t (*)(Window_Handle window, std::uint32_t msg,
                                           std::uintptr_t wparam, std::intptr_t lparam,
                                           void* user_data);

// Largest copy-data payload a window receives; larger datagrams are dropped.
constexpr std::size_t Max_Copy_Data = 65536;

// How long a send waits for room in a full peer queue.
constexpr int Send_Timeout_Ms = 2000;

// Creates a window in this process. Returns 0 when the directory is refused,
// when all 255 handles are in use or when the socket cannot be bound. The
// class name names the Win32 window class ("ClientKernelWND" when null); it
// has no meaning on Linux.
Window_Handle create_message_window(Window_Procedure procedure, void* user_data,
                                    const char* class_name = nullptr);

// Closes the window's socket and removes its file. Safe from inside the
// window's own procedure. False for a handle that is not a live local window.
bool destroy_message_window(Window_Handle window);

// The user data of a live local window, or null.
void* message_window_user_data(Window_Handle window);

// Sends one copy-data datagram from `sender` (carried as wparam) to `target`.
// True when the target's socket accepted it; waits at most Send_Timeout_Ms
// when the target's queue is full.
bool send_copy_data(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                    const void* data, std::uint32_t size);

// The same datagram without waiting: a server-like sender (the hall) must
// not stall when one peer stops reading. full: the peer's queue has no room
// now (nothing was sent; try again later); failed: it never will.
// (On Windows, where copy-data is handled synchronously, "now" means an
// answer within Send_Now_Timeout_Ms.)
enum class Send_Status { sent, full, failed };
constexpr unsigned Send_Now_Timeout_Ms = 50;
Send_Status send_copy_data_now(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                               const void* data, std::uint32_t size);

// Posts a plain message (not copy-data) to a window. True when accepted.
bool post_message(Window_Handle target, std::uint32_t msg, std::uint32_t wparam,
                  std::uint32_t lparam);

// True for a live local window and for a peer socket that accepts a connection.
bool is_window(Window_Handle window);

// Reads every pending datagram of every local window and calls its procedure.
// Returns whether anything was dispatched.
bool pump_message_windows();

#ifndef _WIN32
// The directory of the window sockets (not checked).
std::string message_window_directory();

// The socket path of a handle in the directory.
std::string message_window_path(Window_Handle window);

// True when the directory exists (creating it when `create` is set) and is
// private: a directory, owned by the user, no access for group or others.
bool message_window_directory_ok(bool create);
#endif

} // namespace platform
} // namespace kive

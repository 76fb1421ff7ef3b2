// Ctrl+C, Ctrl+Break and closing the console on Windows ask the program to
// end through its normal shut-down, so the hall is told and the settings are
// saved.
#include "Platform/KiveQuitSignals.h"

#include <atomic>

#include <windows.h>

namespace kive {
namespace platform {

namespace {

std::atomic<bool> quit_requested{false};

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // A second request while shutting down ends the program at once.
        if (quit_requested.exchange(true))
            return FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void install_quit_signals() { SetConsoleCtrlHandler(&on_console_event, TRUE); }

bool quit_signal_received() { return quit_requested.load(); }

} // namespace platform
} // namespace kive

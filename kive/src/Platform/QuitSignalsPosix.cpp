// Quit signals on POSIX: the first SIGINT or SIGTERM sets a flag the loop
// reads; a second one ends the program at once.
#include "Platform/KiveQuitSignals.h"

#include <csignal>

namespace kive {
namespace platform {

namespace {

volatile std::sig_atomic_t quit_requested = 0;

extern "C" void on_quit_signal(int sig)
{
    // A second signal while shutting down ends the program at once.
    if (quit_requested) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    quit_requested = 1;
}

} // namespace

void install_quit_signals()
{
    struct sigaction action {};
    action.sa_handler = &on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quit_signal_received() { return quit_requested != 0; }

} // namespace platform
} // namespace kive

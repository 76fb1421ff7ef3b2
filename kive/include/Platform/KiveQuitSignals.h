// KiveQuitSignals: Ctrl+C in a terminal and a polite kill (SIGINT, SIGTERM)
// ask the program to end through its normal shut-down instead of cutting it
// off, so the hall is told and the settings are saved.
#pragma once

namespace kive {
namespace platform {

// Installs the handlers; call before anything starts SDL, which would
// otherwise take the signals over and turn them into events nobody reads.
void install_quit_signals();

// True once SIGINT or SIGTERM arrived.
bool quit_signal_received();

} // namespace platform
} // namespace kive

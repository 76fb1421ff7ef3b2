// KiveCrashHandler: last-resort fault handler. On a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) it writes a dump file into the current
// directory, named "<year>-<month>-<day>-<hour>-<minute>-<second>-<ms>-<n>.dmp"
// (local time, n a random number), holding the signal, the faulting address,
// the backtrace and the process's memory map, and then lets the signal's
// default action end the process. It runs on its own alternate stack, so a
// stack overflow is caught as well.
#pragma once

namespace kive {
namespace platform {

// Installs the handler for the fatal signals; true when all were installed.
// Installing again is harmless.
bool install_crash_handler();

// Puts back the actions that were in place before install_crash_handler.
void uninstall_crash_handler();

} // namespace platform
} // namespace kive

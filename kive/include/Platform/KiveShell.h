// KiveShell: opening a web page in the user's browser.
//
// Hands an http:// or https:// address to xdg-open as its only argument (no
// shell in between) and returns at once; the browser is never waited for.
// On Windows the address goes to ShellExecuteA with the verb "open".
#pragma once

namespace kive {
namespace platform {

// True for an address the shell will open: "http://" or "https://" (scheme
// in any case) followed by at least one character, no blanks or control
// characters.
bool shell_open_allowed(const char* url);

// Starts xdg-open (ShellExecuteA on Windows) for the address. False when the address is refused or the
// program could not be started.
bool shell_open(const char* url);

} // namespace platform
} // namespace kive

// MessageBoxNative: the one part of the message box that differs between
// systems - whether a desktop is there to show one, and the dialog itself.
// MessageBox.cpp keeps the rules around it (when to log instead, the log
// handler) for both.
#pragma once

namespace kive {
namespace platform {
namespace native {

// A desktop the dialog can appear on.
bool display_present();
// Shows the dialog and waits for its button; false when it could not be shown.
bool show_box(const char* text, const char* caption);

} // namespace native
} // namespace platform
} // namespace kive

// KiveMessageBox: the desktop message box.
//
// Shows a simple modal box with an OK button through SDL. A run without a
// display (no X11 or Wayland display, SDL's offscreen or dummy video driver,
// or KIVE_MESSAGE_BOX=log) must never wait for a click: there the text goes
// to the message log instead, which is standard error unless a handler is set.
#pragma once

namespace kive {
namespace platform {

using Message_Log_Handler = void (*)(const char* caption, const char* text);

// Installs the receiver of message boxes that are logged instead of shown;
// null restores standard error. Returns the previous handler.
Message_Log_Handler set_message_log_handler(Message_Log_Handler handler);

// True when a message box would be shown on screen rather than logged.
bool message_box_can_show();

// Shows (or logs) a UTF-8 text with a caption (null or empty: no caption).
// Returns true when the box was shown, false when the text was logged.
bool show_message_box(const char* text, const char* caption);

} // namespace platform
} // namespace kive

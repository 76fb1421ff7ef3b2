// The message box: the desktop dialog where one can be shown, else the text
// goes to the log handler (KIVE_MESSAGE_BOX=log, SDL's offscreen or dummy
// video driver, no desktop), so a run that must not wait for a click never
// does. The dialog itself is MessageBoxNative's, per system.
#include "Platform/KiveMessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/MessageBoxNative.h"

namespace kive {
namespace platform {

namespace {

void log_to_stderr(const char* caption, const char* text)
{
    std::fprintf(stderr, "message box: %s%s%s\n", caption, *caption ? ": " : "", text);
}

std::atomic<Message_Log_Handler> log_handler{&log_to_stderr};

bool env_is(const char* name, const char* value)
{
    const char* set = std::getenv(name);
    return set && std::strcmp(set, value) == 0;
}

} // namespace

Message_Log_Handler set_message_log_handler(Message_Log_Handler handler)
{
    return log_handler.exchange(handler ? handler : &log_to_stderr);
}

bool message_box_can_show()
{
    if (env_is("KIVE_MESSAGE_BOX", "log"))
        return false;
    if (env_is("SDL_VIDEODRIVER", "offscreen") || env_is("SDL_VIDEODRIVER", "dummy"))
        return false;
    return native::display_present();
}

bool show_message_box(const char* text, const char* caption)
{
    const char* shown_text = text ? text : "";
    const char* shown_caption = caption ? caption : "";
    if (message_box_can_show() && native::show_box(shown_text, shown_caption))
        return true;
    log_handler.load()(shown_caption, shown_text);
    return false;
}

} // namespace platform
} // namespace kive

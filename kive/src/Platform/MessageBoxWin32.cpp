// The desktop message box on Windows: MessageBoxA (or the wide call for a
// text the system code page cannot carry). A run that must not wait for a
// click (KIVE_MESSAGE_BOX=log, SDL's offscreen or dummy video driver) logs
// the text instead, like on Linux.
#include "Platform/KiveMessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "Win32Text.h"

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
    return !env_is("SDL_VIDEODRIVER", "offscreen") && !env_is("SDL_VIDEODRIVER", "dummy");
}

bool show_message_box(const char* text, const char* caption)
{
    const char* shown_text = text ? text : "";
    const char* shown_caption = caption ? caption : "";
    if (message_box_can_show()) {
        std::string ansi_text, ansi_caption;
        int answer = 0;
        if (win32::utf8_to_ansi(shown_text, ansi_text) && win32::utf8_to_ansi(shown_caption, ansi_caption))
            answer = MessageBoxA(nullptr, ansi_text.c_str(), ansi_caption.c_str(), MB_OK | MB_ICONINFORMATION);
        else
            answer = MessageBoxW(nullptr, win32::utf8_to_wide(shown_text).c_str(),
                                 win32::utf8_to_wide(shown_caption).c_str(), MB_OK | MB_ICONINFORMATION);
        if (answer != 0)
            return true;
    }
    log_handler.load()(shown_caption, shown_text);
    return false;
}

} // namespace platform
} // namespace kive

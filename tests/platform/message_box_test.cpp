// Message boxes never wait for a click in a run without a display.
#include "Platform/KiveMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Written by record and compared by the test; it is not cleared between the two halves, so the
// second check passes only if the handler ran again.
std::string logged;

void record(const char* caption, const char* text)
{
    // Needs non-null pointers, since a std::string cannot be built from a null one.
    logged = std::string(caption) + "|" + text;
}

} // namespace

TEST(Message_Box, WithoutADisplayTheTextGoesToTheLog)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    kive::platform::set_message_log_handler(&record);
    EXPECT_FALSE(kive::platform::message_box_can_show());
    EXPECT_FALSE(kive::platform::show_message_box("102", nullptr));
    // The null caption reached the handler as an empty string.
    EXPECT_EQ(logged, "|102");

    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("DISPLAY", ":99", 1);
    ::setenv("KIVE_MESSAGE_BOX", "log", 1);
    // The environment now names a display, so KIVE_MESSAGE_BOX is what keeps the box away.
    EXPECT_FALSE(kive::platform::show_message_box("text", "caption"));
    EXPECT_EQ(logged, "caption|text");
    ::unsetenv("KIVE_MESSAGE_BOX");
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    kive::platform::set_message_log_handler(nullptr);
}

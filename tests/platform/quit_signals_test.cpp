// SIGINT and SIGTERM become a request to end the program instead of ending
// it on the spot.
#include <gtest/gtest.h>

#include <csignal>

#include "Platform/KiveQuitSignals.h"

TEST(QuitSignals, TerminationSignalIsRecordedNotFatal)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGTERM to send; its console control events reach every process "
                    "of the console, the parallel tests' as well";
#endif
    kive::platform::install_quit_signals();
    EXPECT_FALSE(kive::platform::quit_signal_received());
    std::raise(SIGTERM);
    EXPECT_TRUE(kive::platform::quit_signal_received());
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

// Opening web pages: only http(s) addresses, handed to xdg-open unchanged.
#include "Platform/KiveShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "scratch_dir.h"

namespace kp = kive::platform;

// Checks which addresses may be opened and how an accepted one reaches the desktop's opener. The
// first test asks the filter directly and then gives the opening call itself two inputs it must
// refuse. The second puts a script of its own first on the PATH, opens an address and waits for
// the file in which the script recorded its arguments.
TEST(Shell_Open, OnlyWebAddressesAreAllowed)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://example.org/", true},
        {"https://example.org/pay?x=1&y=2", true},
        {"HTTPS://Example.org", true},
        {"http://", false},
        {"https://", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-http://x", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kp::shell_open_allowed(c.url), c.allowed) << c.url;
    EXPECT_FALSE(kp::shell_open_allowed(nullptr));
    EXPECT_FALSE(kp::shell_open("ftp://example.org"));
    EXPECT_FALSE(kp::shell_open(nullptr));
}

TEST(Shell_Open, TheAddressReachesXdgOpenAsOneArgument)
{
#ifdef _WIN32
    GTEST_SKIP() << "xdg-open is the Linux desktop's opener; on Windows the address goes to ShellExecuteA";
#endif
    // A stand-in xdg-open first on the PATH writes down what it was given.
    test_support::Scratch_Dir scratch("kive-shell");
    const std::string dir = scratch.path();
    std::string out = dir + "/args";
    {
        std::ofstream script(dir + "/xdg-open");
        // The script writes to args.tmp and then renames it, so the loop below cannot read a
        // half-written file. It records the argument count and the first argument, parted by a
        // bar.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out << ".tmp\"\nmv \"" << out
               << ".tmp\" \"" << out << "\"\n";
    }
    ::chmod((dir + "/xdg-open").c_str(), 0700);
    // Copied into a string, since setenv may invalidate the pointer that getenv returned.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + saved_path).c_str(), 1);

    // A shell would act on the ampersand, the $(id) and the semicolon, so the address arrives
    // whole only if none interprets it on the way.
    const char* url = "https://example.org/a?b=1&c=$(id);x";
    bool started = kp::shell_open(url);
    ::setenv("PATH", saved_path.c_str(), 1);
    ASSERT_TRUE(started);

    std::string got;
    // The script may still be running when shell_open returns, so this waits up to 500 times 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::ifstream in(out);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            got = text.str();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(got, std::string("1|") + url);
}

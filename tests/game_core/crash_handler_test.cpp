// The fatal-signal handler: a child process installs it, faults, and must
// leave one dump named by the local time and die of the same signal.
#include "Platform/KiveCrashHandler.h"
#include "test_dir.h"
#include "text_match.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Never equal to a depth, since recurse counts up from 0. Being volatile, it must be read on each
// call, so the compiler cannot prove the recursion endless and remove it.
volatile int never = -1;
// 16 is the 0x10 that the bad write case expects in its dump.
volatile std::uintptr_t bad_address = 16;

[[gnu::noinline]] int recurse(int depth)
{
    // Each level uses at least 4 KiB, so an 8 MiB stack is gone after about 2000 calls.
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth == never)
        return 0;
    // Reading pad after the call keeps this from being a tail call, which could become a loop that
    // uses no stack.
    return recurse(depth + 1) + pad[0];
}

enum class Fault { bad_write, abort_call, stack_overflow, raise_fpe, raise_bus };

void cause(Fault f)
{
    switch (f) {
    case Fault::bad_write: *reinterpret_cast<volatile int*>(bad_address) = 1; break;
    // No break is needed, because abort does not return.
    case Fault::abort_call: std::abort();
    case Fault::stack_overflow: recurse(0); break;
    case Fault::raise_fpe: std::raise(SIGFPE); break;
    case Fault::raise_bus: std::raise(SIGBUS); break;
    }
}

struct Crash_Result {
    int signal = 0;
    std::vector<std::string> dumps;
};

// Forks so that the fault kills the child while the parent reads its wait status. Exit code 3
// (setup failed) or 4 (fault survived) leaves signal at 0, which no case expects.
Crash_Result crash_in_child(const std::string& dir, Fault f)
{
    Crash_Result result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The new working directory is where the dump is looked for afterwards.
        if (::chdir(dir.c_str()) != 0 || !kive::platform::install_crash_handler())
            ::_exit(3);
        // _exit skips the exit handlers and stdio buffers inherited from the test runner.
        cause(f);
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // Collects every entry, so a count of one also rules out stray files.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        result.dumps.push_back(entry.path().filename().string());
    return result;
}

} // namespace

TEST(CrashHandler, WritesOneDumpAndEndsWithTheSignal)
{
    struct Case { const char* what; Fault fault; int signal; const char* must_contain; };
    const Case cases[] = {
        {"bad write", Fault::bad_write, SIGSEGV, "address: 0x10\n"},
        {"abort", Fault::abort_call, SIGABRT, "signal: 6 (SIGABRT)\n"},
        {"stack overflow", Fault::stack_overflow, SIGSEGV, "signal: 11 (SIGSEGV)\n"},
        {"floating point", Fault::raise_fpe, SIGFPE, "signal: 8 (SIGFPE)\n"},
        {"bus", Fault::raise_bus, SIGBUS, "signal: 7 (SIGBUS)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch_Dir dir;
        const Crash_Result r = crash_in_child(dir.path(), c.fault);
        EXPECT_EQ(r.signal, c.signal);
        ASSERT_EQ(r.dumps.size(), 1u);
        // Checks the ending too, which the sscanf count of 8 says nothing about.
        ASSERT_TRUE(text_matches(r.dumps[0], "+-+-+-+-+-+-+-+.dmp")) << r.dumps[0];
        int f[8] = {};
        ASSERT_EQ(std::sscanf(r.dumps[0].c_str(), "%d-%d-%d-%d-%d-%d-%d-%d", &f[0], &f[1], &f[2], &f[3],
                              &f[4], &f[5], &f[6], &f[7]), 8);

        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(f[0], local.tm_year + 1900);
        // The month is one-based, unlike tm_mon: December reads 12, not 11.
        EXPECT_GE(f[1], 1);
        EXPECT_LE(f[1], 12);
        EXPECT_LT(f[6], 1000);

        const std::string dump = read_whole(dir.file(r.dumps[0]));
        EXPECT_NE(dump.find(c.must_contain), std::string::npos) << dump.substr(0, 200);
        EXPECT_NE(dump.find("backtrace:\n"), std::string::npos);
        // Searching from here on ignores a "[stack]" in the backtrace.
        const std::size_t maps = dump.find("maps:\n");
        ASSERT_NE(maps, std::string::npos);
        EXPECT_NE(dump.find("[stack]", maps), std::string::npos) << "the memory map is copied";
    }
}

TEST(CrashHandler, UnwritableDirectoryWritesNothingAndStillEnds)
{
    // Nobody, not even the superuser, creates files in /proc.
    const Crash_Result r = crash_in_child("/proc", Fault::bad_write);
    EXPECT_EQ(r.signal, SIGSEGV);
    // /proc has entries of its own, so the names are checked instead of an empty list.
    for (const std::string& name : r.dumps)
        EXPECT_FALSE(text_matches(name, "*.dmp")) << name;
}

TEST(CrashHandler, UninstallPutsBackThePreviousAction)
{
    // A null new action makes sigaction a pure query.
    struct sigaction before{};
    ::sigaction(SIGSEGV, nullptr, &before);
    ASSERT_TRUE(kive::platform::install_crash_handler());
    struct sigaction during{};
    ::sigaction(SIGSEGV, nullptr, &during);
    // After a stack overflow the handler can run only on an alternate stack.
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    kive::platform::uninstall_crash_handler();
    struct sigaction after{};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

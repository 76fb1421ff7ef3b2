// The crash handler on POSIX: fatal signals on an alternate stack write the
// dump file (signal, address, backtrace, maps), then the default action runs.
#include "Platform/KiveCrashHandler.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

// Everything the handler does after the fault is limited to async-signal-safe
// calls on memory reserved up front: the heap, stdio and the time-zone code may
// be what broke, so none of them is touched once a signal has arrived.

namespace kive {
namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signal_count = sizeof(fatal_signals) / sizeof(fatal_signals[0]);
constexpr std::size_t alt_stack_size = 64 * 1024;

struct Handler_State {
    bool installed = false;
    struct sigaction previous[signal_count];
    stack_t previous_stack{};
    void* alt_stack = nullptr;
    long utc_offset = 0;              // seconds east of UTC, taken at install
    volatile sig_atomic_t busy = 0;   // a second fault inside the handler goes straight to default
};

// The platform registry's only mutable piece here: the handler must reach it
// from a signal context.
Handler_State state;

// Small fixed-buffer text builder; no allocation, no locale.
struct Text {
    char buf[160];
    std::size_t len = 0;
    void add(const char* s) { while (*s && len < sizeof(buf)) buf[len++] = *s++; }
    void add_dec(long long v)
    {
        char tmp[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do { tmp[n++] = static_cast<char>('0' + u % 10); u /= 10; } while (u && n < 24);
        if (v < 0 && len < sizeof(buf)) buf[len++] = '-';
        while (n > 0 && len < sizeof(buf)) buf[len++] = tmp[--n];
    }
    void add_hex(std::uintptr_t v)
    {
        add("0x");
        char tmp[2 * sizeof(v)];
        int n = 0;
        do { tmp[n++] = "0123456789abcdef"[v & 15]; v >>= 4; } while (v && n < static_cast<int>(sizeof(tmp)));
        while (n > 0 && len < sizeof(buf)) buf[len++] = tmp[--n];
    }
    void terminate() { if (len >= sizeof(buf)) len = sizeof(buf) - 1; buf[len] = '\0'; }
};

void write_all(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void write_text(int fd, const Text& t) { write_all(fd, t.buf, t.len); }

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

// Civil date from days since 1970-01-01 (proleptic Gregorian), pure arithmetic.
void civil_from_days(long long z, long long& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
}

// "%d-%d-%d-%d-%d-%d-%d-%d.dmp": local year, month, day, hour, minute, second,
// millisecond and a random number.
void dump_name(Text& name)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + state.utc_offset;
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) { secs += 86400; --days; }
    long long year;
    int month, day;
    civil_from_days(days, year, month, day);
    // The random part tells apart two dumps of the same millisecond; it is
    // mixed from the clock and the pid because rand() is not safe here.
    std::uint32_t mix = static_cast<std::uint32_t>(now.tv_nsec) ^
                        (static_cast<std::uint32_t>(::getpid()) * 2654435761u);
    mix ^= mix >> 15;
    mix *= 2246822519u;
    mix ^= mix >> 13;
    const long long random_part = static_cast<long long>(mix & 0x7fff);

    name.add_dec(year); name.add("-");
    name.add_dec(month); name.add("-");
    name.add_dec(day); name.add("-");
    name.add_dec(secs / 3600); name.add("-");
    name.add_dec((secs / 60) % 60); name.add("-");
    name.add_dec(secs % 60); name.add("-");
    name.add_dec(now.tv_nsec / 1000000); name.add("-");
    name.add_dec(random_part);
    name.add(".dmp");
    name.terminate();
}

void copy_file(int out, const char* path)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        write_all(out, chunk, static_cast<std::size_t>(n));
    }
    ::close(in);
}

void write_dump(int sig, const siginfo_t* info)
{
    Text name;
    dump_name(name);
    const int fd = ::open(name.buf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    Text head;
    head.add("signal: "); head.add_dec(sig); head.add(" ("); head.add(signal_name(sig)); head.add(")\n");
    write_text(fd, head);
    Text detail;
    detail.add("code: "); detail.add_dec(info ? info->si_code : 0); detail.add("\n");
    detail.add("address: "); detail.add_hex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
    detail.add("\n");
    detail.add("pid: "); detail.add_dec(::getpid()); detail.add("\n");
    write_text(fd, detail);

    static const char bt_head[] = "backtrace:\n";
    write_all(fd, bt_head, sizeof(bt_head) - 1);
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, fd);

    static const char maps_head[] = "maps:\n";
    write_all(fd, maps_head, sizeof(maps_head) - 1);
    copy_file(fd, "/proc/self/maps");
    ::close(fd);
}

void on_fatal_signal(int sig, siginfo_t* info, void*)
{
    if (!state.busy) {
        state.busy = 1;
        write_dump(sig, info);
    }
    // The default action ends the process (with a core where the system keeps
    // them). The signal stays blocked until this handler returns; a hardware
    // fault re-raises itself by faulting again.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

} // namespace

bool install_crash_handler()
{
    if (state.installed)
        return true;

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    state.utc_offset = local.tm_gmtoff;

    state.alt_stack = std::malloc(alt_stack_size);
    if (state.alt_stack) {
        stack_t ss{};
        ss.ss_sp = state.alt_stack;
        ss.ss_size = alt_stack_size;
        ss.ss_flags = 0;
        if (::sigaltstack(&ss, &state.previous_stack) != 0) {
            std::free(state.alt_stack);
            state.alt_stack = nullptr;
        }
    }

    bool ok = true;
    for (int i = 0; i < signal_count; ++i) {
        struct sigaction sa{};
        sa.sa_sigaction = &on_fatal_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int s : fatal_signals)
            sigaddset(&sa.sa_mask, s);
        if (::sigaction(fatal_signals[i], &sa, &state.previous[i]) != 0) {
            ok = false;
            sigemptyset(&state.previous[i].sa_mask);
            state.previous[i].sa_handler = SIG_DFL;
            state.previous[i].sa_flags = 0;
        }
    }
    state.installed = true;
    return ok;
}

void uninstall_crash_handler()
{
    if (!state.installed)
        return;
    for (int i = 0; i < signal_count; ++i)
        ::sigaction(fatal_signals[i], &state.previous[i], nullptr);
    if (state.alt_stack) {
        ::sigaltstack(&state.previous_stack, nullptr);
        std::free(state.alt_stack);
        state.alt_stack = nullptr;
    }
    state.installed = false;
    state.busy = 0;
}

} // namespace platform
} // namespace kive

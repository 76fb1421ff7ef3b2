// KiveTimer: three clocks.
#include "KiveTimer.h"

#include <chrono>
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#endif

namespace kive {

namespace {
// Provides millisecond clocks and the timers built on them. Tick measures from a stored reading of
// the process clock, Time_Manager samples the uptime clock, and Count_Timer reads no clock but
// works on the times its caller passes in. The two clocks have different origins, so their
// readings must not be mixed.
const auto process_start = std::chrono::steady_clock::now();
}

std::int32_t process_clock_ms()
{
    const auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

#ifdef _WIN32
// The system tick counter: milliseconds since boot, wrapping at 32 bits.
std::uint32_t uptime_ms() { return static_cast<std::uint32_t>(GetTickCount()); }
#else
std::uint32_t uptime_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the value wraps after about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}
#endif

// ---- Tick -----------------------------------------------------------------

Tick::Tick() : start_(process_clock_ms()) {}

void Tick::reset() { start_ = process_clock_ms(); }

std::uint32_t Tick::get_milli_seconds() const
{
    return static_cast<std::uint32_t>(process_clock_ms() - start_);
}

// Has only millisecond resolution, and wraps after about 71 minutes.
std::uint32_t Tick::get_micro_seconds() const { return get_milli_seconds() * 1000u; }

// ---- Time_Manager ---------------------------------------------------------

Time_Manager::Time_Manager() : start_time_(0), current_(0) {}
Time_Manager::~Time_Manager() = default;

bool Time_Manager::initialise()
{
    // One reading sets both, so no time has passed at the start.
    start_time_ = current_ = uptime_ms();
    return true;
}

void Time_Manager::cleanup() {}

std::uint32_t Time_Manager::start_time() const { return start_time_; }

std::uint32_t Time_Manager::current_time()
{
    current_ = uptime_ms();
    return current_;
}

// ---- Count_Timer ----------------------------------------------------------

void Count_Timer::begin_timer(double term, double now)
{
    set_ = true;
    term_time_ = term;
    tick_old_time_ = now;
}

bool Count_Timer::counting_timer(double now)
{
    if (!set_ || now < tick_old_time_ + term_time_)
        return false;
    // The next period runs from now, not from the missed deadline: term 10 begun at 100 and
    // noticed at 113 is next due at 123.
    tick_old_time_ = now;
    return true;
}

double Count_Timer::get_leave_time(double now)
{
    // Asking for the remaining time also consumes an expiry: it returns 0 and starts the next
    // period, so a following counting_timer call at the same time returns false for a positive
    // term.
    if (counting_timer(now))
        return 0.0;
    return term_time_ + tick_old_time_ - now;
}

void Count_Timer::cleanup()
{
    set_ = false;
    term_time_ = 0.0;
    tick_old_time_ = 0.0;
}

} // namespace kive

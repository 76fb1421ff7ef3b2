// KiveTimer: three clocks. Tick is a stopwatch on the process clock,
// Time_Manager reads the system's uptime counter for the frame loop, and
// Count_Timer is a repeating interval timer driven by the caller's clock.
#pragma once

#include <cstdint>

#include "KiveSingleton.h"

namespace kive {

// Milliseconds of a steady clock since the process started (the process
// clock of the engine; processor time would run slow while sleeping).
std::int32_t process_clock_ms();

// Milliseconds of the system's monotonic uptime counter, wrapping at 2^32.
std::uint32_t uptime_ms();

/// A stopwatch on the process clock in milliseconds.
class Tick {
public:
    Tick();
    Tick(const Tick&) = default;
    Tick& operator=(const Tick& other) = default;

    void reset();
    std::uint32_t get_milli_seconds() const;
    // Millisecond resolution in microsecond units.
    std::uint32_t get_micro_seconds() const;

private:
    std::int32_t start_;
};

/// The system's uptime counter as the frame loop reads it.
class Time_Manager : public Singleton<Time_Manager> {
public:
    Time_Manager();
    virtual ~Time_Manager();

    bool initialise();
    void cleanup();
    std::uint32_t start_time() const;
    std::uint32_t current_time();

private:
    std::uint32_t start_time_;
    std::uint32_t current_;
};
KIVE_ENGINE_SINGLETON(Time_Manager)

/// A repeating interval timer driven by the caller's clock.
// Times are doubles: a clock of milliseconds that has run for days needs
// more than a float's 24 bits to tell one millisecond from the next.
class Count_Timer {
public:
    void begin_timer(double term, double now);
    // Restarts from now, not from the due time, so late polls never catch up.
    bool counting_timer(double now);
    double get_leave_time(double now);
    bool is_set_timer() const { return set_; }
    double get_term_time() const { return term_time_; }
    void set_term_time(double t) { term_time_ = t; }
    double get_tick_old_time() const { return tick_old_time_; }
    void cleanup();

private:
    bool set_ = false;
    double term_time_ = 0.0;
    double tick_old_time_ = 0.0;
};

} // namespace kive

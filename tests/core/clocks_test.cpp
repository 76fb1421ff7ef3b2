// Clocks: the repeating Count_Timer, the Tick stopwatch and the uptime-based
// Time_Manager.
#include <gtest/gtest.h>

#include <ctime>

#include "KiveTimer.h"

using namespace kive;

TEST(Count_Timer, FiresAndRestartsFromThePollTime)
{
    Count_Timer timer;
    timer.begin_timer(2.0f, 10.0f);
    struct Poll {
        float now;
        bool fires;
    } polls[] = {
        {11.9f, false}, {12.5f, true}, // late poll: the next term starts at 12.5
        {14.4f, false}, {14.5f, true}, {16.49f, false}, {16.5f, true},
    };
    for (const Poll& p : polls) {
        SCOPED_TRACE(p.now);
        EXPECT_EQ(timer.counting_timer(p.now), p.fires);
    }
    EXPECT_FLOAT_EQ(timer.get_tick_old_time(), 16.5f);
}

// Driven by milliseconds of a clock that has run for days, the timer still
// fires on the millisecond (a float of 10 days' milliseconds steps by 64).
TEST(Count_Timer, FiresOnTimeAfterDaysOfMilliseconds)
{
    for (double days : {10.0, 50.0}) {
        SCOPED_TRACE(days);
        const double start = days * 24 * 3600 * 1000;
        Count_Timer timer;
        timer.begin_timer(100, start);
        EXPECT_FALSE(timer.counting_timer(start + 99));
        EXPECT_TRUE(timer.counting_timer(start + 100));
        EXPECT_FALSE(timer.counting_timer(start + 150));
        EXPECT_DOUBLE_EQ(timer.get_leave_time(start + 170), 30);
        EXPECT_TRUE(timer.counting_timer(start + 201));
    }
}

TEST(Count_Timer, LeaveTime)
{
    Count_Timer timer;
    timer.begin_timer(2.0f, 10.0f);
    EXPECT_FLOAT_EQ(timer.get_leave_time(11.0f), 1.0f);
    EXPECT_FLOAT_EQ(timer.get_leave_time(12.0f), 0.0f); // fired, restarted at 12
    EXPECT_FLOAT_EQ(timer.get_leave_time(13.5f), 0.5f);
}

TEST(Count_Timer, InertUntilBegunAndAfterCleanup)
{
    Count_Timer timer;
    EXPECT_FALSE(timer.is_set_timer());
    EXPECT_FALSE(timer.counting_timer(1000.0f));
    timer.begin_timer(1.0f, 0.0f);
    EXPECT_TRUE(timer.is_set_timer());
    EXPECT_FLOAT_EQ(timer.get_term_time(), 1.0f);
    timer.set_term_time(5.0f);
    EXPECT_FALSE(timer.counting_timer(4.0f));
    EXPECT_TRUE(timer.counting_timer(5.0f));
    timer.cleanup();
    EXPECT_FALSE(timer.is_set_timer());
    EXPECT_FLOAT_EQ(timer.get_term_time(), 0.0f);
    EXPECT_FLOAT_EQ(timer.get_tick_old_time(), 0.0f);
    EXPECT_FALSE(timer.counting_timer(1000.0f));
}

TEST(Tick, MicroSecondsAreWholeMilliseconds)
{
    Tick tick;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(tick.get_micro_seconds() % 1000u, 0u);
}

TEST(Tick, RunsWhileSleepingAndCopiesTheReading)
{
    // The stopwatch is wall-clock based: a process that only sleeps still
    // sees time pass (processor time would not move).
    Tick old_tick;
    timespec wait{0, 20 * 1000000L};
    nanosleep(&wait, nullptr);
    EXPECT_GE(old_tick.get_milli_seconds(), 20u);
    Tick copy;
    copy = old_tick;
    EXPECT_GE(copy.get_milli_seconds(), 20u);
    copy.reset();
    EXPECT_LT(copy.get_milli_seconds(), old_tick.get_milli_seconds());
}

TEST(Time_Manager, SingletonAndUptime)
{
    EXPECT_EQ(Time_Manager::singleton(), nullptr);
    {
        Time_Manager time;
        EXPECT_EQ(Time_Manager::singleton(), &time);
        EXPECT_EQ(time.start_time(), 0u);
        EXPECT_TRUE(time.initialise());
        const std::uint32_t start = time.start_time();
        EXPECT_GE(time.current_time() - start, 0u);
        EXPECT_LT(time.current_time() - start, 60000u);
        time.cleanup();
    }
    EXPECT_EQ(Time_Manager::singleton(), nullptr);
}

// Thread: start, join and destruction of a running worker.
#include "KivnThread.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>

using kivn::Thread;

namespace {

// Waits (with a generous bound, never a timing assertion) for a status.
bool wait_status(const Thread& thread, Thread::Status status)
{
    for (int round = 0; round < 1000; ++round) {
        if (thread.get_status() == status)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Steps whose answers the test chooses; finished is set as the worker's
// very last touch of the object.
class Scripted_Thread : public Thread {
public:
    bool enter() override { return enter_ok; }
    bool run() override
    {
        ran.store(true);
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return run_ok;
    }
    bool exit(void* code) override
    {
        const bool ok = Thread::exit(code) && exit_ok;
        finished.store(true);
        return ok;
    }
    bool enter_ok = true, run_ok = true, exit_ok = true;
    std::atomic<bool> hold{false}, ran{false}, finished{false};
};

// The worker keeps running a little after the flag is cleared and then
// touches the outside world; deleting the object must wait for it.
class Lingering_Thread : public Thread {
public:
    explicit Lingering_Thread(std::atomic<bool>* done) : done_(done) {}
    ~Lingering_Thread() override
    {
        stop(0);
        join();
    }
    bool run() override
    {
        while (is_active())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done_->store(true);
        return true;
    }

private:
    std::atomic<bool>* done_;
};

TEST(Thread, DeletingAStartedThreadWaitsForItsWorker)
{
    std::atomic<bool> done{false};
    Lingering_Thread* thread = new Lingering_Thread(&done);
    ASSERT_TRUE(thread->start());
    delete thread;
    EXPECT_TRUE(done.load());
}

TEST(Thread, JoinWaitsForTheEndAndAnswersOnce)
{
    Thread never;
    EXPECT_FALSE(never.join()); // nothing to wait for
    Scripted_Thread thread;
    ASSERT_TRUE(thread.start());
    thread.stop(0);
    EXPECT_TRUE(thread.join());
    EXPECT_TRUE(thread.finished.load());
    EXPECT_EQ(Thread::status_exiting, thread.get_status());
    EXPECT_FALSE(thread.join());
}

TEST(Thread, ABaseThreadDestroyedWhileRunningEndsItsWorker)
{
    // The default run sleeps while active: the destructor clears the flag
    // and waits, so nothing runs on the freed object afterwards.
    auto* thread = new Thread;
    ASSERT_TRUE(thread->start());
    delete thread;
    SUCCEED();
}

TEST(Thread, StartsIdleAndInactive)
{
    Thread thread;
    EXPECT_EQ(Thread::status_idle, thread.get_status());
    EXPECT_FALSE(thread.is_active());
    EXPECT_EQ(0u, thread.get_thread_id());
    thread.set_active(true);
    EXPECT_TRUE(thread.is_active());
    thread.stop(0);
    EXPECT_FALSE(thread.is_active());
}

TEST(Thread, RunsOnceOnItsOwnThread)
{
    Scripted_Thread thread;
    thread.hold.store(true);
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.is_active());
    EXPECT_NE(Thread::status_idle, thread.get_status());
    EXPECT_NE(0u, thread.get_thread_id());
#ifdef _WIN32
    EXPECT_NE(static_cast<unsigned>(GetCurrentThreadId()), thread.get_thread_id());
#else
    EXPECT_NE(static_cast<unsigned>(::syscall(SYS_gettid)), thread.get_thread_id());
#endif
    EXPECT_FALSE(thread.start()); // already running
    ASSERT_TRUE(wait_status(thread, Thread::status_running));
    thread.hold.store(false);
    ASSERT_TRUE(wait_status(thread, Thread::status_exiting));
    for (int round = 0; round < 1000 && !thread.finished.load(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(thread.finished.load());
    EXPECT_FALSE(thread.start()); // a finished thread does not run again
}

TEST(Thread, DefaultRunEndsSoonAfterStop)
{
    // Kept for the whole program: the worker may still be leaving exit when
    // the status says it has finished.
    static Thread thread;
    ASSERT_TRUE(thread.start());
    thread.stop(0);
    EXPECT_FALSE(thread.is_active());
    EXPECT_TRUE(wait_status(thread, Thread::status_exiting));
}

TEST(Thread, ProcessAnswersZeroOnlyWhenEveryStepSucceeds)
{
    struct Case {
        bool enter_ok, run_ok, exit_ok;
        unsigned result;
        Thread::Status status;
    };
    const Case cases[] = {
        {true, true, true, 0u, Thread::status_exiting},
        {false, true, true, ~0u, Thread::status_entering},
        {true, false, true, ~0u, Thread::status_running},
        {true, true, false, ~0u, Thread::status_exiting},
    };
    for (const Case& c : cases) {
        Scripted_Thread thread;
        thread.enter_ok = c.enter_ok;
        thread.run_ok = c.run_ok;
        thread.exit_ok = c.exit_ok;
        EXPECT_EQ(c.result, Thread::thread_process(&thread));
        EXPECT_EQ(c.status, thread.get_status());
        EXPECT_EQ(c.enter_ok, thread.ran.load());
    }
    EXPECT_EQ(~0u, Thread::thread_process(nullptr));
}

TEST(Thread, DefaultStepsOnTheCallingThread)
{
    Thread thread; // inactive: the default run returns at once
    EXPECT_EQ(0u, Thread::thread_process(&thread));
    EXPECT_EQ(Thread::status_exiting, thread.get_status());
    EXPECT_FALSE(thread.start());
}

} // namespace

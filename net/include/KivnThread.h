// KivnThread: a base class that runs enter, run and exit once on a thread of
// its own. The owner ends the default run by clearing the active flag and
// waits for the worker with join(); the destructor clears the flag and
// joins too, so deleting a started Thread never leaves a worker running on
// freed memory. A derived class whose run or exit use its own members
// calls stop() and join() in its own destructor.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kivn {

/// A base class that runs enter, run and exit once on a thread of its own, ended by clearing its
/// active flag.
class Thread {
public:
    enum Status {
        status_idle = 0,     // never started
        status_entering = 1, // the worker is in enter
        status_running = 2,  // the worker is in run
        status_exiting = 3,  // the worker is in exit or has finished
    };

    Thread();
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the worker; refused unless the thread has never run. On return
    // the worker has begun (the status is no longer idle).
    virtual bool start();
    // Clears the active flag; nothing waits (the timeout is not used).
    virtual void stop(unsigned timeout);
    virtual bool enter();
    // Sleeps a second at a time while active is set.
    virtual bool run();
    // Lets go of the thread handle.
    virtual bool exit(void* code);
    // Waits until the worker has ended. False when there is nothing to wait
    // for (never started, already joined, or called from the worker).
    bool join();

    bool is_active() const { return active_.load(); }
    void set_active(bool active) { active_.store(active); }
    Status get_status() const { return status_.load(); }
    void set_status(Status status) { status_.store(status); }
    unsigned get_thread_id() const { return thread_id_.load(); }

    // The worker's body: 0 when enter, run and exit all answered true, else
    // all bits set (also for a null object).
    static unsigned thread_process(void* object);

private:
    static void* thread_entry(void* object);

    std::atomic<Status> status_;
    std::atomic<unsigned> thread_id_;
    pthread_t handle_;
    bool has_handle_;
    bool joinable_; // a worker was started and not yet joined
    std::atomic<bool> active_;
    // Hands the new thread's id to start() before either side goes on.
    std::mutex start_lock_;
    std::condition_variable started_;
};

} // namespace kivn

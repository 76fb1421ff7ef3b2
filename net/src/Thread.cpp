// KivnThread: a base class that runs enter, run and exit once on a thread of
// its own.
#include "KivnThread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <chrono>
#include <thread>

namespace kivn {

Thread::Thread()
    : status_(status_idle), thread_id_(0), handle_(), has_handle_(false), joinable_(false), active_(false)
{
}

// The worker runs on this object: it must be gone before the object is.
// A derived class whose run uses its own members calls stop() and join()
// in its own destructor, since by the time this one runs they are gone.
Thread::~Thread()
{
    stop(0);
    join();
}

bool Thread::join()
{
    pthread_t worker;
    {
        std::lock_guard<std::mutex> lock(start_lock_);
        if (!joinable_)
            return false;
        worker = handle_;
        joinable_ = false;
    }
    if (pthread_equal(worker, pthread_self())) {
        // The worker ending its own object: nothing to wait for, and
        // waiting for itself would never return.
        pthread_detach(worker);
        return false;
    }
    return pthread_join(worker, nullptr) == 0;
}

bool Thread::start()
{
    std::unique_lock<std::mutex> lock(start_lock_);
    if (status_.load() != status_idle || has_handle_)
        return false;
    active_.store(true);
    // Joinable: join() and the destructor wait for the worker, whether or
    // not its exit let go of the handle.
    const int failed = pthread_create(&handle_, nullptr, &Thread::thread_entry, this);
    if (failed) {
        active_.store(false);
        return false;
    }
    has_handle_ = true;
    joinable_ = true;
    started_.wait(lock, [this] { return status_.load() != status_idle; });
    return true;
}

void Thread::stop(unsigned)
{
    if (active_.load())
        active_.store(false);
}

bool Thread::enter() { return true; }

bool Thread::run()
{
    while (active_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return true;
}

bool Thread::exit(void*)
{
    std::lock_guard<std::mutex> lock(start_lock_);
    has_handle_ = false; // the system thread itself is joined by join()
    return true;
}

void* Thread::thread_entry(void* object)
{
    Thread* thread = static_cast<Thread*>(object);
    {
        std::lock_guard<std::mutex> lock(thread->start_lock_);
#ifdef _WIN32
        thread->thread_id_.store(static_cast<unsigned>(GetCurrentThreadId()));
#else
        thread->thread_id_.store(static_cast<unsigned>(::syscall(SYS_gettid)));
#endif
        thread->status_.store(status_entering);
        thread->started_.notify_all();
    }
    thread_process(object);
    return nullptr;
}

unsigned Thread::thread_process(void* object)
{
    if (!object)
        return ~0u;
    Thread* thread = static_cast<Thread*>(object);
    thread->status_.store(status_entering);
    if (!thread->enter())
        return ~0u;
    thread->status_.store(status_running);
    if (!thread->run())
        return ~0u;
    thread->status_.store(status_exiting);
    return thread->exit(nullptr) ? 0u : ~0u;
}

} // namespace kivn

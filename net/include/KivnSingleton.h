// KivnSingleton: the process-wide instance holder of kivn's singletons (the
// logger). One instance at a time: constructing a second one is reported
// and refused, so the accessor keeps answering the first instance, and only
// the registered instance clears the accessor when it is destroyed.
#pragma once

namespace kivn {

// Reports a failed singleton check (the condition's text) on standard error.
void report_singleton_check(const char* condition);

/// Makes a class reachable through T::singleton() while its one instance lives (the logger).
template <class T>
class Singleton {
public:
    static T* singleton() { return singleton_; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

protected:
    Singleton()
    {
        if (singleton_) {
            report_singleton_check("!singleton_");
            return;
        }
        singleton_ = static_cast<T*>(this);
    }
    ~Singleton()
    {
        if (!singleton_)
            report_singleton_check("singleton_");
        else if (singleton_ == static_cast<T*>(this))
            singleton_ = nullptr;
    }

private:
    static T* singleton_;
};

template <class T>
T* Singleton<T>::singleton_ = nullptr;

} // namespace kivn

// KiveSingleton: the template through which the engine's managers and the
// game's process-wide objects (application, logger, settings, clock, event
// manager) are reached, one instance at a time.
#pragma once

#include <cstdint>

#include "KiveCheck.h"

namespace kive {

/// Makes a class reachable through T::singleton() while its one instance lives; the engine's
/// managers and the root use it.
template <typename T>
class Singleton {
public:
    Singleton()
    {
        KIVE_CHECK(!singleton_, "KiveSingleton");
        // When Singleton<T> is not T's first base, the address of the T
        // object differs from this one; take the offset from a dummy address
        // instead of casting an object that is still being constructed.
        const std::intptr_t offset =
            reinterpret_cast<std::intptr_t>(reinterpret_cast<T*>(1)) -
            reinterpret_cast<std::intptr_t>(static_cast<Singleton<T>*>(reinterpret_cast<T*>(1)));
        singleton_ = reinterpret_cast<T*>(reinterpret_cast<std::intptr_t>(this) + offset);
    }

    ~Singleton()
    {
        KIVE_CHECK(singleton_, "KiveSingleton");
        singleton_ = nullptr;
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static T* singleton() { return singleton_; }

protected:
    static T* singleton_;
};

template <typename T>
T* Singleton<T>::singleton_ = nullptr;

// A template's static slot is one per module on Windows (the game would see
// its own empty copy), so each engine singleton's slot is instantiated once,
// in kive3.dll (KiveSingletons.cpp), and every other module uses that one.
#ifdef _WIN32
#define KIVE_ENGINE_SINGLETON(T) extern template class Singleton<T>;
#else
#define KIVE_ENGINE_SINGLETON(T)
#endif

} // namespace kive

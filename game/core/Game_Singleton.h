// Game_Singleton: the game's own holder for its process-wide objects (logger,
// settings, clock, event manager). One instance at a time; the holder only
// remembers where it is, it never creates or owns it.
#pragma once

#include "KiveCheck.h"

template <class T>
class Game_Singleton {
public:
    static T* singleton() { return singleton_; }

    Game_Singleton(const Game_Singleton&) = delete;
    Game_Singleton& operator=(const Game_Singleton&) = delete;

protected:
    Game_Singleton()
    {
        KIVE_CHECK(!singleton_, "GameSingleton");
        singleton_ = static_cast<T*>(this);
    }
    ~Game_Singleton()
    {
        KIVE_CHECK(singleton_, "GameSingleton");
        singleton_ = nullptr;
    }

private:
    static inline T* singleton_ = nullptr;
};

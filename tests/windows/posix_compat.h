// The few POSIX calls the unit tests use to set up their fixtures (temporary
// folders, environment variables, UTC times, pi), given their Windows
// equivalents so the same test sources build for the Windows build. The
// Windows build's tests include this file first (tests/CMakeLists.txt); the
// code under test never sees it.
#pragma once
#ifdef _WIN32

#define _USE_MATH_DEFINES
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string>

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return ::_putenv_s(name, "") == 0 ? 0 : -1; }

inline std::time_t timegm(std::tm* tm) { return ::_mkgmtime(tm); }

// The template ends in XXXXXX, replaced by a name no folder has yet.
inline char* mkdtemp(char* templ)
{
    const std::size_t length = std::strlen(templ);
    if (length < 6 || std::strcmp(templ + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned value = (static_cast<unsigned>(::_getpid()) * 7919u) ^
                               (static_cast<unsigned>(std::time(nullptr)) << 8) ^ (++counter * 2654435761u);
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        unsigned v = value;
        for (int i = 0; i < 6; ++i, v /= 36)
            templ[length - 6 + i] = digits[v % 36];
        if (::_mkdir(templ) == 0)
            return templ;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

#endif

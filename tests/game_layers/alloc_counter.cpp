// Counts every allocation through operator new in the test program, so a test
// can tell that a stretch of frames allocated nothing.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define COUNTER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNTER_SANITIZED 1
#endif
#endif

namespace {
std::atomic<long> allocations{0};
}

long allocation_count() { return allocations.load(std::memory_order_relaxed); }

#ifdef COUNTER_SANITIZED
bool allocation_counting() { return false; }
#else
bool allocation_counting() { return true; }

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

/* Frame_Probe: a preload library for the soak run. It wraps
 * SDL_GL_SwapWindow, the one call every drawn frame of the game ends with,
 * and appends the time between two swaps (milliseconds, as a float) to the
 * file named by SOAK_FRAME_FILE, a few hundred frames at a time. With
 * SOAK_RAND_SEED set it also gives the game's one srand call that seed
 * instead of its own, so that runs side by side see the same dice (the
 * weather of an act is such a roll). The game itself is not changed in any
 * way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*swap_fn)(void*);
typedef void (*srand_fn)(unsigned);

static swap_fn real_swap;
static FILE* out;
static double last_ms;
static float pending[32];
static int count;

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void flush_pending(void)
{
    if (out && count > 0) {
        fwrite(pending, sizeof pending[0], (size_t)count, out);
        fflush(out);
    }
    count = 0;
}

static void close_probe(void) { flush_pending(); }

void srand(unsigned seed)
{
    static srand_fn real_srand;
    if (!real_srand)
        real_srand = (srand_fn)dlsym(RTLD_NEXT, "srand");
    const char* chosen = getenv("SOAK_RAND_SEED");
    if (chosen && *chosen)
        seed = (unsigned)strtoul(chosen, NULL, 10);
    if (real_srand)
        real_srand(seed);
}

void SDL_GL_SwapWindow(void* window)
{
    if (!real_swap) {
        real_swap = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
        const char* path = getenv("SOAK_FRAME_FILE");
        if (path && *path)
            out = fopen(path, "ab");
        atexit(close_probe);
    }
    if (real_swap)
        real_swap(window);
    const double t = now_ms();
    if (last_ms > 0) {
        pending[count++] = (float)(t - last_ms);
        if (count == (int)(sizeof pending / sizeof pending[0]))
            flush_pending();
    }
    last_ms = t;
}

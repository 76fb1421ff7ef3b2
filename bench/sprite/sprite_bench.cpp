// Draws N small textured sprites per frame through kive (Sprite nodes and
// the GL render system) and through SDL2's SDL_Renderer (OpenGL driver,
// batching on) in windows of the same size, and prints frames per second for
// each and their ratio. Both windows live side by side and the two paths are
// measured in alternating short rounds, best round of each kept, so that the
// load of a shared machine falls on both alike. Run on
// SDL_VIDEODRIVER=offscreen for a headless measurement; both paths present
// every frame and wait for the drawing to finish (glFinish) before the clock
// reads it, and both draw the same picture (checked by reading it back).
// Besides frames per second it prints the process CPU per sprite (all
// threads, the rasteriser's included) and the engine's own share; the last
// line gives both frame rates and their ratio at every count. README.md
// beside it says what makes kive's batch the faster one.
//
//   bench_sprite [rounds, default 5] [seconds per round, default 0.3] [sprite counts...]
#include <SDL.h>
#include <epoxy/gl.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KiveNode.h"
#include "KiveRenderTexture.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveSprite.h"
#include "RenderModules/KiveRenderSystemGl.h"
#include "RenderModules/KiveRenderWindowSdl.h"

namespace {

constexpr int window_width = 1024;
constexpr int window_height = 768;
constexpr int sprite_side = 16;
constexpr int atlas_side = 64; // 4 x 4 cells of 16 x 16

struct Placement {
    float x, y; // centre, scene units (y up)
    int cell;   // which atlas cell
};

std::vector<Placement> placements(int count)
{
    std::vector<Placement> out(count);
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (Placement& p : out) {
        p.x = static_cast<float>(next() % (window_width - sprite_side) + sprite_side / 2);
        p.y = static_cast<float>(next() % (window_height - sprite_side) + sprite_side / 2);
        p.cell = static_cast<int>(next() % 16);
    }
    return out;
}

// A disc per cell with transparent corners, 0xAARRGGBB.
std::vector<std::uint32_t> atlas_pixels()
{
    std::vector<std::uint32_t> px(atlas_side * atlas_side);
    for (int y = 0; y < atlas_side; ++y)
        for (int x = 0; x < atlas_side; ++x) {
            const int cx = x % sprite_side - sprite_side / 2;
            const int cy = y % sprite_side - sprite_side / 2;
            const int cell = (y / sprite_side) * 4 + x / sprite_side;
            const bool inside = cx * cx + cy * cy < (sprite_side / 2) * (sprite_side / 2);
            const std::uint32_t rgb = 0x202020u * static_cast<std::uint32_t>(cell % 7 + 1);
            px[y * atlas_side + x] = inside ? (0xFF000000u | rgb) : 0u;
        }
    return px;
}

double seconds_since(Uint64 start)
{
    return static_cast<double>(SDL_GetPerformanceCounter() - start) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

struct Measure {
    double fps = 0.0;
    double submit_ms = 0.0; // time spent handing sprites over, per frame
    double cpu_ms = 0.0;    // processor time of all threads (the rasteriser's too), per frame
};

double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames for the given time after a short warm-up. frame() returns the
// seconds it spent submitting.
template <typename Frame>
Measure measure(double budget, Frame frame)
{
    for (int i = 0; i < 2; ++i)
        frame();
    const Uint64 start = SDL_GetPerformanceCounter();
    const double cpu_start = process_cpu_seconds();
    int frames = 0;
    double submit = 0.0;
    while (frames < 3 || seconds_since(start) < budget) {
        submit += frame();
        ++frames;
    }
    return Measure{frames / seconds_since(start), 1000.0 * submit / frames,
                   1000.0 * (process_cpu_seconds() - cpu_start) / frames};
}

class Kive_Path {
public:
    Kive_Path() : root_("./no-such-dir/bench.cfg")
    {
        kive::Config_Option* c = root_.config_options();
        c->width = window_width;
        c->height = window_height;
        c->geometry_width = window_width;
        c->geometry_height = window_height;
        root_.initialise("kive sprites");
        system_ = static_cast<kive::Render_System_Gl*>(root_.render_system());
        window_ = static_cast<kive::Render_Window_Sdl*>(root_.render_window());
        activate();
        SDL_GL_SetSwapInterval(0);
        atlas_ = system_->create_texture("atlas", atlas_side, atlas_side);
        atlas_->ckeck_loaded();
        unsigned* p = atlas_->lock(false, 0, 0, 0, 0);
        const auto pixels = atlas_pixels();
        std::copy(pixels.begin(), pixels.end(), p);
        atlas_->unlock();
    }

    ~Kive_Path()
    {
        activate();
        layer_.remove_all_children();
    }

    void set_count(int count)
    {
        layer_.remove_all_children();
        sprites_.clear();
        for (const Placement& pl : placements(count)) {
            const kive::Point cell(static_cast<float>(pl.cell % 4 * sprite_side),
                                   static_cast<float>(pl.cell / 4 * sprite_side));
            sprites_.emplace_back(
                new kive::Sprite(atlas_, cell, kive::Size(sprite_side, sprite_side)));
            sprites_.back()->set_position(kive::Point(pl.x, pl.y));
            layer_.insert_child(sprites_.back().get());
        }
    }

    // The other path's renderer has its own context; ours is made current
    // before every frame.
    void activate()
    {
        SDL_GL_MakeCurrent(window_->sdl_window(), static_cast<SDL_GLContext>(system_->get_device()));
    }

    double frame()
    {
        activate();
        if (!system_->begin_scene())
            return 0.0;
        system_->clear(0xFF000000u);
        const Uint64 start = SDL_GetPerformanceCounter();
        layer_.draw();
        const double submit = seconds_since(start);
        system_->end_scene();
        glFinish();
        return submit;
    }

    // One frame read back before it is shown, rows top down, 0xRRGGBB.
    std::vector<std::uint32_t> picture()
    {
        activate();
        std::vector<std::uint32_t> pixels;
        if (!system_->begin_scene())
            return pixels;
        system_->clear(0xFF000000u);
        layer_.draw();
        pixels = system_->read_pixels(0, 0, window_width, window_height);
        system_->end_scene();
        for (std::uint32_t& p : pixels)
            p &= 0xFFFFFFu;
        return pixels;
    }

    // The engine's own share: walking the sprites and building their quads,
    // with no frame open so that the device takes nothing (milliseconds).
    double walk_ms()
    {
        const int repeats = 5;
        const Uint64 start = SDL_GetPerformanceCounter();
        for (int i = 0; i < repeats; ++i)
            layer_.draw();
        return 1000.0 * seconds_since(start) / repeats;
    }

    const kive::Render_Stats& stats() const { return system_->last_frame_stats(); }

private:
    kive::Root root_;
    kive::Render_System_Gl* system_ = nullptr;
    kive::Render_Window_Sdl* window_ = nullptr;
    kive::Render_Texture* atlas_ = nullptr;
    kive::Node layer_;
    std::vector<std::unique_ptr<kive::Sprite>> sprites_;
};

class Sdl_Path {
public:
    Sdl_Path()
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_ResetAttributes();
        window_ = SDL_CreateWindow("sdl sprites", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   window_width, window_height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!renderer_)
            return;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        name_ = info.name;
        atlas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   atlas_side, atlas_side);
        const auto pixels = atlas_pixels();
        SDL_UpdateTexture(atlas_, nullptr, pixels.data(), atlas_side * 4);
        SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(atlas_, SDL_ScaleModeNearest);
    }

    ~Sdl_Path()
    {
        if (atlas_)
            SDL_DestroyTexture(atlas_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool ok() const { return renderer_ != nullptr; }
    const char* name() const { return name_; }

    void set_count(int count)
    {
        copies_.clear();
        for (const Placement& pl : placements(count)) {
            Copy c;
            c.src = SDL_Rect{pl.cell % 4 * sprite_side, pl.cell / 4 * sprite_side, sprite_side,
                             sprite_side};
            // The same place on screen: scene y is up, SDL's is down.
            c.dst = SDL_FRect{pl.x - sprite_side / 2.0f, window_height - pl.y - sprite_side / 2.0f,
                              static_cast<float>(sprite_side), static_cast<float>(sprite_side)};
            copies_.push_back(c);
        }
    }

    double frame()
    {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const Uint64 start = SDL_GetPerformanceCounter();
        for (const Copy& c : copies_)
            SDL_RenderCopyF(renderer_, atlas_, &c.src, &c.dst);
        const double submit = seconds_since(start);
        SDL_RenderPresent(renderer_);
        glFinish();
        return submit;
    }

    std::vector<std::uint32_t> picture()
    {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(window_width) * window_height);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        for (const Copy& c : copies_)
            SDL_RenderCopyF(renderer_, atlas_, &c.src, &c.dst);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             window_width * 4);
        SDL_RenderPresent(renderer_);
        for (std::uint32_t& p : pixels)
            p &= 0xFFFFFFu;
        return pixels;
    }

private:
    struct Copy {
        SDL_Rect src;
        SDL_FRect dst;
    };
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* atlas_ = nullptr;
    const char* name_ = "";
    std::vector<Copy> copies_;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double budget = argc > 2 ? std::atof(argv[2]) : 0.3;
    // Sprite counts after the first two arguments narrow the run (for a profiler).
    std::vector<int> counts;
    for (int i = 3; i < argc; ++i)
        if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    std::printf("sprite batch: %d x %d sprites, %d x %d window, best of %d rounds of %.1f s\n",
                sprite_side, sprite_side, window_width, window_height, rounds, budget);
    // The figures people compare: kive's frames per second beside SDL's and
    // the ratio at every count, on one last line.
    std::string last_line = "sprite batch fps kive/sdl";
    try {
        Kive_Path kive_path;
        Sdl_Path sdl_path;
        if (!sdl_path.ok()) {
            std::fprintf(stderr, "SDL renderer: %s\n", SDL_GetError());
            return 1;
        }
        std::printf("SDL renderer driver: %s\n", sdl_path.name());
        for (int count : counts) {
            kive_path.set_count(count);
            sdl_path.set_count(count);
            Measure best_kive;
            Measure best_sdl;
            for (int r = 0; r < rounds; ++r) {
                const Measure k = measure(budget, [&]() { return kive_path.frame(); });
                const Measure s = measure(budget, [&]() { return sdl_path.frame(); });
                if (k.fps > best_kive.fps)
                    best_kive = k;
                if (s.fps > best_sdl.fps)
                    best_sdl = s;
            }
            const double ratio = best_kive.fps / best_sdl.fps;
            const auto kive_picture = kive_path.picture();
            const auto sdl_picture = sdl_path.picture();
            std::size_t differ = kive_picture.size() == sdl_picture.size() ? 0 : kive_picture.size();
            for (std::size_t i = 0; i < kive_picture.size() && i < sdl_picture.size(); ++i)
                differ += kive_picture[i] != sdl_picture[i];
            double walk = kive_path.walk_ms();
            for (int r = 1; r < rounds; ++r)
                walk = std::min(walk, kive_path.walk_ms());
            std::printf("%6d sprites: kive %8.1f fps (%.2f ms submitting, %.2f ms cpu, %u draw "
                        "calls, %u unblended), sdl %8.1f fps (%.2f ms queueing, %.2f ms cpu), ratio %.2f\n",
                        count, best_kive.fps, best_kive.submit_ms, best_kive.cpu_ms,
                        kive_path.stats().draw_calls, kive_path.stats().cutout_quads, best_sdl.fps, best_sdl.submit_ms,
                        best_sdl.cpu_ms, ratio);
            std::printf("%6d sprites: cpu submission alone: kive %.2f ms (sprite walk and quads),"
                        " sdl %.2f ms (queueing copies)\n",
                        count, walk, best_sdl.submit_ms);
            std::printf("%6d sprites: process cpu per sprite: kive %.3f us, sdl %.3f us; engine's "
                        "own %.3f us; pictures %s\n",
                        count, 1000.0 * best_kive.cpu_ms / count, 1000.0 * best_sdl.cpu_ms / count,
                        1000.0 * walk / count,
                        differ ? (std::to_string(differ) + " pixels differ").c_str() : "identical");
            char figures[96];
            std::snprintf(figures, sizeof figures, "%s %d: %.1f/%.1f = %.2f",
                          count == counts.front() ? "" : ",", count, best_kive.fps, best_sdl.fps,
                          ratio);
            last_line += figures;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kive: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", last_line.c_str());
    return 0;
}

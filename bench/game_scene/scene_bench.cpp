// How much of the 25 ms frame the main scene itself takes: the real game is
// started in-process on the staged data (run from build/stage, best on
// SDL_VIDEODRIVER=offscreen), then the main scene's update and draw are
// timed with the field empty and with all nine moles rising and sinking,
// in alternating rounds, best round of each kept. Every frame waits for the
// drawing to finish (glFinish), so the rasteriser's work is in the figures;
// the process CPU per frame counts all threads. The full field is drawn
// both with the render system's shortcuts and plainly, side by side. Then
// whole frames (scene, widgets) under rain and under snow with the moles
// out: kept frames against every frame drawn in full, side by side.
//
//   bench_game_scene [rounds, default 5] [frames per round, default 400]
#include "ui/Event_Manager.h"
#include "app/Game_App.h"
#include "core/Game_Settings.h"
#include "scene/Main_Scene.h"
#include "scene/Obj_Monster.h"

#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"

#include "KiveRoot.h"
#include "KiveSceneManager.h"
#include "KiveWidgetManager.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double update_us = 1e30;
    double draw_us = 1e30;
    double cpu_us = 1e30; // process CPU, all threads
};

double process_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// One round: frames of 25 ms scene time, update and draw timed apart.
Cost round(Main_Scene& scene, kive::Render_System_Gl& gl, int frames, float& now)
{
    double update = 0.0;
    double draw = 0.0;
    const double cpu_start = process_cpu_us();
    for (int i = 0; i < frames; ++i) {
        now += 0.025f;
        const Clock::time_point a = Clock::now();
        scene.update(now, 0.025f);
        const Clock::time_point b = Clock::now();
        if (gl.begin_scene()) {
            gl.clear(0);
            scene.draw();
            gl.flush();
            gl.end_scene();
            glFinish();
        }
        const Clock::time_point c = Clock::now();
        update += std::chrono::duration<double, std::micro>(b - a).count();
        draw += std::chrono::duration<double, std::micro>(c - b).count();
    }
    return Cost{update / frames, draw / frames, (process_cpu_us() - cpu_start) / frames};
}

// Whole frames as the game draws them: the scene, then the widgets.
double whole_frames_cpu_us(Main_Scene& scene, kive::Render_System_Gl& gl, int frames, float& now)
{
    const double cpu_start = process_cpu_us();
    for (int i = 0; i < frames; ++i) {
        now += 0.025f;
        scene.update(now, 0.025f);
        if (gl.begin_scene()) {
            gl.clear(0);
            scene.draw();
            kive::Widget_Manager::singleton()->draw();
            gl.end_scene();
            glFinish();
        }
    }
    return (process_cpu_us() - cpu_start) / frames;
}

void keep_best(Cost& best, const Cost& got)
{
    best.update_us = std::min(best.update_us, got.update_us);
    best.draw_us = std::min(best.draw_us, got.draw_us);
    best.cpu_us = std::min(best.cpu_us, got.cpu_us);
}

void fill_field(Main_Scene& scene)
{
    for (int hole = 0; hole < MAX_HOLE; ++hole) {
        Obj_Monster& h = scene.hole(hole);
        h.remove();
        h.set_kind(static_cast<std::uint32_t>(hole % MAX_MOLE_KIND));
        h.raise();
    }
}

void empty_field(Main_Scene& scene)
{
    for (int hole = 0; hole < MAX_HOLE; ++hole)
        scene.hole(hole).remove();
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;

    Game_Settings settings;
    settings.read_file(GAME_SETTINGS_FILE);
    Event_Manager events;
    events.initialise();
    Game_App app(GAME_TITLE, GAME_CONFIG_FILE, "");
    app.initialise();
    for (int i = 0; i < 20000 && !app.loader().finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 2000 && app.current_scene() != app.main_scene(); ++i)
        app.root()->render_one_frame();
    auto* scene = dynamic_cast<Main_Scene*>(app.main_scene());
    auto* gl = dynamic_cast<kive::Render_System_Gl*>(app.root()->render_system());
    if (!scene || !gl) {
        std::fprintf(stderr, "bench_game_scene: the game did not reach its main scene (run from build/stage)\n");
        return 1;
    }

    float now = 1000.0f;
    Cost empty;
    Cost full;
    Cost plain;
    for (int r = 0; r < rounds; ++r) {
        empty_field(*scene);
        keep_best(empty, round(*scene, *gl, frames, now));
        fill_field(*scene);
        keep_best(full, round(*scene, *gl, frames, now));
        gl->set_fast_paths(false);
        keep_best(plain, round(*scene, *gl, frames, now));
        gl->set_fast_paths(true);
    }
    // Under the weather: kept frames against full redraws.
    const bool was_kept = gl->keep_frame();
    double weather_cpu[2][2] = {{1e30, 1e30}, {1e30, 1e30}}; // [snow][kept]
    for (int r = 0; r < rounds; ++r)
        for (int snow = 0; snow < 2; ++snow) {
            scene->rain_layer()->stop();
            scene->snow_layer()->stop();
            if (snow)
                scene->snow_layer()->start(12);
            else
                scene->rain_layer()->start(14);
            for (int kept = 0; kept < 2; ++kept) {
                gl->set_keep_frame(kept != 0);
                weather_cpu[snow][kept] =
                    std::min(weather_cpu[snow][kept], whole_frames_cpu_us(*scene, *gl, frames, now));
            }
        }
    scene->rain_layer()->stop();
    scene->snow_layer()->stop();
    gl->set_keep_frame(was_kept);
    empty_field(*scene);

    std::printf("main scene per frame, best of %d rounds of %d frames\n", rounds, frames);
    std::printf("  empty field : update %8.1f us  draw %8.1f us  cpu %8.1f us\n", empty.update_us,
                empty.draw_us, empty.cpu_us);
    std::printf("  nine moles  : update %8.1f us  draw %8.1f us  cpu %8.1f us\n", full.update_us,
                full.draw_us, full.cpu_us);
    std::printf("  nine moles, plain drawing: draw %8.1f us  cpu %8.1f us\n", plain.draw_us,
                plain.cpu_us);
    std::printf("  ratio full/empty: update %.2f  draw %.2f; share of a 25 ms frame: %.1f %%\n",
                full.update_us / empty.update_us, full.draw_us / empty.draw_us,
                (full.update_us + full.draw_us) / 250.0);
    for (int snow = 0; snow < 2; ++snow)
        std::printf("  whole frames under %s, nine moles: cpu kept %8.1f us, full %8.1f us, "
                    "ratio %.2f\n",
                    snow ? "snow" : "rain", weather_cpu[snow][1], weather_cpu[snow][0],
                    weather_cpu[snow][1] / weather_cpu[snow][0]);
    std::printf("main scene cpu per frame plain/shortcuts: %.2f\n", plain.cpu_us / full.cpu_us);
    return 0;
}

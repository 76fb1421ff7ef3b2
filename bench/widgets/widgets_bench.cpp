// Widget system benchmarks. Trees are a window with ten child windows of
// n / 10 buttons each, the shape of a game's dialogs scaled up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "KiveRoot.h"
#include "KiveUIBuilder.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetManager.h"
#include "KiveWidgetWindow.h"

namespace {

// Created on the first call and never deleted, so every benchmark in the process shares one engine
// root. Neither restore_config nor initialise is called on it here.
kive::Root& root()
{
    static kive::Root* r = new kive::Root("/nonexistent/bench/Kive.cfg");
    return *r;
}

// Returns the path of the written file; the caller removes it. n should be a multiple of 10, since
// n / 10 rounds down while the callers' counts use n itself.
std::string write_ui(int n)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id and n keep concurrent runs and different sizes from overwriting each other's
    // file.
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-widgets-" +
                             std::to_string(::getpid()) + "-" + std::to_string(n) + ".ui";
    std::string text = "<Window Name=\"Main\" XPos=\"512\" YPos=\"384\" Width=\"1024\" Height=\"768\">\n";
    for (int w = 0; w < 10; ++w) {
        text += "  <Window Name=\"W" + std::to_string(w) + "\" XPos=\"" + std::to_string(w * 90 - 400) +
                "\" Width=\"90\" Height=\"700\">\n";
        // A 7-unit step under a height of 6 leaves a gap of 1: for n = 1000, b runs 0 to 99 and
        // YPos from -340 to 353.
        for (int b = 0; b < n / 10; ++b)
            text += "    <Button Name=\"W" + std::to_string(w) + "/B" + std::to_string(b) +
                    "\" YPos=\"" + std::to_string(b * 7 - 340) + "\" Width=\"80\" Height=\"6\"/>\n";
        text += "  </Window>\n";
    }
    text += "</Window>\n";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

void BM_BuildUi(benchmark::State& state)
{
    root();
    kive::Widget_Manager& manager = *kive::Widget_Manager::singleton();
    const std::string path = write_ui(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kive::UI_Builder builder(path);
        // Teardown stays off the clock, but it must happen each pass because the next build
        // creates the same names again. The builder's own destructor runs after timing resumes.
        state.PauseTiming();
        manager.destroy_all_widgets();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    // The 11 are Main and its ten child windows: n = 100 gives 111 widgets per build.
    state.SetItemsProcessed(state.iterations() * (state.range(0) + 11));
}
BENCHMARK(BM_BuildUi)->Arg(100)->Arg(1000);

void BM_RouteMouseMove(benchmark::State& state)
{
    root();
    kive::Widget_Manager& manager = *kive::Widget_Manager::singleton();
    const std::string path = write_ui(static_cast<int>(state.range(0)));
    { kive::UI_Builder builder(path); }
    manager.set_root_widget(manager.get_widget("Main"));
    float y = 50.0f;
    for (auto _ : state) {
        for (float x = 120.0f; x < 1000.0f; x += 40.0f)
            manager.handle_mouse_move(x, y);
        // Each iteration sweeps one row, then moves down 3; y climbs from 50 to 701 and wraps, so
        // the rows repeat after 218 iterations.
        y = y > 700.0f ? 50.0f : y + 3.0f;
    }
    // x takes the values 120, 160, ... 960, which is 22 moves per iteration; change this with the
    // loop bounds.
    state.SetItemsProcessed(state.iterations() * 22);
    // The root is cleared while Main still exists, before the widgets are destroyed.
    manager.set_root_widget(nullptr);
    manager.destroy_all_widgets();
    std::remove(path.c_str());
}
BENCHMARK(BM_RouteMouseMove)->Arg(100)->Arg(1000);

void BM_SetRootWidget(benchmark::State& state)
{
    root();
    kive::Widget_Manager& manager = *kive::Widget_Manager::singleton();
    const std::string path = write_ui(static_cast<int>(state.range(0)));
    { kive::UI_Builder builder(path); }
    kive::Widget* main = manager.get_widget("Main");
    for (auto _ : state) {
        manager.set_root_widget(main);
        // Going back to null makes the next pass a real change of root, so the reported time
        // covers an attach and detach pair. It also leaves no root set when the widgets are
        // destroyed below.
        manager.set_root_widget(nullptr);
    }
    manager.destroy_all_widgets();
    std::remove(path.c_str());
}
BENCHMARK(BM_SetRootWidget)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();

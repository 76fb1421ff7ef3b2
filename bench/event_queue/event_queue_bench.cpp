// One frame of the game's event queue: fire n events, then process them. The
// duplicate rule compares each event with every earlier one, so the cost
// grows with the square of the queue; these runs show where that starts to
// matter against the 25 ms frame.
#include "ui/Event_Manager.h"

#include <benchmark/benchmark.h>

namespace {

struct Sink : Event_Listener {
    void operator()(const Game_Event* e, unsigned) override { benchmark::DoNotOptimize(e); ++calls; }
    long calls = 0;
};

void fire_frame(Event_Manager& m, int n, bool repeated)
{
    for (int i = 0; i < n; ++i) {
        if (repeated)
            m.fire(SHOW_SYSTEM_INFO, "not enough gold", 0);
        else
            m.fire(GAMEMAIN_CHANGE_SCENE_ACT_END, i, i % 3);
    }
}

void BM_ProcessDistinct(benchmark::State& state)
{
    Event_Manager m;
    m.initialise();
    Sink sink;
    m.add_listener("GAMEMAIN_CHANGE_SCENE_ACT_END", &sink, 0);
    for (auto _ : state) {
        fire_frame(m, static_cast<int>(state.range(0)), false);
        m.process();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ProcessRepeated(benchmark::State& state)
{
    Event_Manager m;
    m.initialise();
    Sink sink;
    m.add_listener("SHOW_SYSTEM_INFO", &sink, 0);
    for (auto _ : state) {
        fire_frame(m, static_cast<int>(state.range(0)), true);
        m.process();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ProcessDistinct)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ProcessRepeated)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();

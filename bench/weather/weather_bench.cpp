// The weathers' per-frame cost. The particle rules run on plain integers in a
// fixed array; drawing goes through one reused sprite whose cell changes per
// particle. The peer run draws the same particles as 500 sprite nodes under a
// layer, the way a scene graph would hold them, so the two figures compare
// the reused sprite against a node per particle on the same render system.
// Run from build/stage (the game's weather sheet is read from ./thumpit).
#include <benchmark/benchmark.h>

#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"

#include "KiveLayer.h"
#include "KiveRenderSystem.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSprite.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void BM_Rain_Update(benchmark::State& state)
{
    Rain_Layer rain;
    rain.start(17);
    float now = 0.0f;
    for (auto _ : state) {
        rain.update(now += 0.025f, 0.025f);
        benchmark::DoNotOptimize(rain.drop(0));
    }
    state.SetItemsProcessed(state.iterations() * Rain_Layer::drop_count);
}
BENCHMARK(BM_Rain_Update);

void BM_Snow_Update(benchmark::State& state)
{
    Snow_Layer snow;
    snow.start(12);
    float now = 0.0f;
    for (auto _ : state) {
        snow.update(now += 0.025f, 0.025f);
        benchmark::DoNotOptimize(snow.flake(0));
    }
    state.SetItemsProcessed(state.iterations() * Snow_Layer::flake_count);
}
BENCHMARK(BM_Snow_Update);

// The engine with the game's pictures, made once for the drawing runs.
struct Engine {
    std::unique_ptr<kive::Root> root;
    std::vector<kive::Resource*> created;

    Engine()
    {
        try {
            root = std::make_unique<kive::Root>("./thumpit/Config/Kive.cfg");
            root->restore_config();
            root->initialise("weather bench");
            kive::Resource_Load::singleton()->load_pack_list("./thumpit/resload/Game.res", &created);
            for (kive::Resource* r : created)
                r->load();
            kive::Resource_Load::singleton()->check_all_loaded();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no engine for the drawing runs: %s\n", e.what());
            root.reset();
        }
    }
    ~Engine()
    {
        if (!root)
            return;
        kive::Resource_Load::singleton()->destroy_all_resource();
        root->sound_manager()->destroy_all_resource();
        root->music_manager()->destroy_all_resource();
    }
};

Engine& engine()
{
    static Engine e;
    return e;
}

void BM_Rain_Draw_Reused_Sprite(benchmark::State& state)
{
    kive::Root* root = engine().root.get();
    if (!root) {
        state.SkipWithError("no engine");
        return;
    }
    Rain_Layer rain;
    rain.initialise();
    rain.start(17);
    kive::Render_System* render = root->render_system();
    for (auto _ : state) {
        render->begin_scene();
        rain.draw();
        render->end_scene();
    }
    state.SetItemsProcessed(state.iterations() * Rain_Layer::drop_count);
    rain.cleanup();
}
BENCHMARK(BM_Rain_Draw_Reused_Sprite)->Unit(benchmark::kMicrosecond);

void BM_Rain_Draw_Node_Per_Drop(benchmark::State& state)
{
    kive::Root* root = engine().root.get();
    if (!root) {
        state.SkipWithError("no engine");
        return;
    }
    // The same drops, each its own sprite node under a layer.
    Rain_Layer rain;
    rain.start(17);
    kive::Render_Texture* sheet = root->render_system()->get_texture("thumpit/gfx/Weather.png");
    kive::Layer layer;
    std::vector<std::unique_ptr<kive::Sprite>> drops;
    for (int i = 0; i < Rain_Layer::drop_count; ++i) {
        const Rain_Drop& d = rain.drop(i);
        drops.push_back(std::make_unique<kive::Sprite>(
            sheet, kive::Point((d.column - 10) * 10.0f, 20.0f), kive::Size(10.0f, 10.0f)));
        drops.back()->set_position(kive::Point(static_cast<float>(d.x), 738.0f - d.y));
        drops.back()->set_scale(kive::Size(1.8f, 1.8f));
        drops.back()->set_rotation(Rain_Layer::rotation_for_wind(17));
        layer.insert_child(drops.back().get());
    }
    kive::Render_System* render = root->render_system();
    for (auto _ : state) {
        render->begin_scene();
        layer.draw();
        render->end_scene();
    }
    state.SetItemsProcessed(state.iterations() * Rain_Layer::drop_count);
    layer.remove_all_children();
}
BENCHMARK(BM_Rain_Draw_Node_Per_Drop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

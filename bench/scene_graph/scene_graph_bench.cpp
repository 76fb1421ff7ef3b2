// Per-frame cost of the scene graph walk (update: actions, deferred calls,
// children; draw: visibility test per child) for trees of game-like sizes,
// and the cost of reading Kive.cfg through Ini.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "KiveAction.h"
#include "KiveFunction.h"
#include "KiveIni.h"
#include "KiveLayer.h"
#include "KiveScene.h"

namespace {

// Never done, so it stays on its node and is stepped every frame.
class Endless_Action : public kive::Action {
public:
    bool is_done() override { return false; }
    void step(float delta) override { elapse_ += delta; }
};

struct Noop {
    bool call(kive::Node*, unsigned) { return true; }
};

// layers x nodes_per_layer sprites-to-be, each running one action.
struct Tree {
    kive::Scene scene;
    std::vector<std::unique_ptr<kive::Layer>> layers;
    std::vector<std::unique_ptr<kive::Node>> nodes;

    Tree(int layer_count, int nodes_per_layer)
    {
        for (int l = 0; l < layer_count; ++l) {
            layers.push_back(std::make_unique<kive::Layer>());
            scene.insert_child(layers.back().get());
            for (int n = 0; n < nodes_per_layer; ++n) {
                nodes.push_back(std::make_unique<kive::Node>());
                kive::Node* node = nodes.back().get();
                node->set_visible(n % 4 != 0);
                node->run_action(new Endless_Action, false);
                layers.back()->insert_child(node);
            }
        }
    }
};

void BM_Frame_Update_Draw(benchmark::State& state)
{
    Tree tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Noop noop;
    kive::mem_fn2_t<Noop, bool, kive::Node*, unsigned> fn(&noop, &Noop::call);
    for (auto _ : state) {
        // A few deferred calls per frame, as the game's action callbacks make.
        for (int i = 0; i < 8; ++i)
            tree.nodes[static_cast<std::size_t>(i)]->push_action_func(&fn, 0, tree.nodes[0].get());
        tree.scene.update(1.0f, 0.025f);
        tree.scene.draw();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tree.nodes.size()));
}
BENCHMARK(BM_Frame_Update_Draw)->Args({8, 16})->Args({8, 128})->Args({32, 256});

void BM_Ini_Read_Config(benchmark::State& state)
{
    const std::string path = "/tmp/kive-bench-" + std::to_string(::getpid()) + ".cfg";
    {
        std::ofstream out(path);
        out << "[Root]\nFps=40\n\n[Render]\nWidth=1024\nHeight=768\nGeometryWidth=1024\n"
               "GeometryHeight=768\nFullScreen=0\nDeactivated=0\nHidemouse=1\nTextureFilter=0\n"
               "Caption=0,0,1024,30\n\n[Sound]\nEnable=1\nValue=0.8\n\n[Music]\nEnable=1\nValue=0.6\n";
    }
    for (auto _ : state) {
        kive::Ini ini(path);
        benchmark::DoNotOptimize(ini.read_int("Root", "Fps", 40));
        benchmark::DoNotOptimize(ini.read_string("Render", "Caption", ""));
        benchmark::DoNotOptimize(ini.read_float("Music", "Value", 1.0f));
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_Ini_Read_Config);

} // namespace

BENCHMARK_MAIN();

// Resource layer benchmarks. Run from build/stage:
//   bin/bench_resources
// Pairs to compare side by side: the name map in fast_less_compare order
// against the same map in std::less order; the scrambling provider against
// the plain one on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "KiveResourceLoad.h"
#include "KiveResourceProvider.h"
#include "KiveRoot.h"
#include "KiveXml.h"

namespace {

// Names shaped like the game's resource names: shared prefixes, a few lengths.
std::vector<std::string> resource_names()
{
    std::vector<std::string> names;
    const char* kinds[] = {"mole_", "hammer_", "hole_act", "ui_button_", "cloud_", "coin_"};
    // 6 kinds of 80 give 480 distinct names; for example i = 17 makes "mole_2_frame17".
    for (const char* kind : kinds)
        for (int i = 0; i < 80; ++i)
            names.push_back(std::string(kind) + std::to_string(i / 8) + "_frame" + std::to_string(i));
    return names;
}

// Both orders run this same body, so the comparison function is the only difference between the
// two figures. Each lookup is a hit; misses are not measured.
template <typename Compare>
void name_lookup(benchmark::State& state)
{
    const std::vector<std::string> names = resource_names();
    std::map<std::string, int, Compare> map;
    for (std::size_t i = 0; i < names.size(); ++i)
        map.emplace(names[i], static_cast<int>(i));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(names[i]));
        // Steps of 7 avoid asking for neighbouring names in turn. 7 and 480 share no factor, so
        // 480 steps visit each name once (476 is followed by 3); a name count divisible by 7 would
        // leave most names unvisited.
        i = (i + 7) % names.size();
    }
}

void BM_NameLookup_FastLess(benchmark::State& state)
{
    name_lookup<kive_utility::fast_less_compare>(state);
}
void BM_NameLookup_StdLess(benchmark::State& state)
{
    name_lookup<std::less<std::string>>(state);
}
BENCHMARK(BM_NameLookup_FastLess);
BENCHMARK(BM_NameLookup_StdLess);

struct Temp_Dir {
    Temp_Dir()
    {
        char pattern[] = "/tmp/kive-bench-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Temp_Dir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string full = path + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
    std::string path;
};

// Both providers get the same run of 'x' bytes, not a real image and not prepared for
// Encrypt_Resource_Provider. Nothing checks the contents; just the time counts.
template <typename Provider>
void read_file(benchmark::State& state)
{
    Temp_Dir dir;
    const std::string path = dir.write("big.png", std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    Provider provider;
    for (auto _ : state) {
        kive::Raw_Data_Container c;
        provider.load_raw_data_container(path, c);
        benchmark::DoNotOptimize(c.get_data_ptr());
        // Released inside the loop, so the figure covers load and unload together and memory does
        // not grow with the iterations.
        provider.unload_raw_data_container(c);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadFile_Plain(benchmark::State& state) { read_file<kive::Default_Resource_Provider>(state); }
void BM_ReadFile_Scrambled(benchmark::State& state) { read_file<kive::Encrypt_Resource_Provider>(state); }
BENCHMARK(BM_ReadFile_Plain)->Arg(256 << 10);
BENCHMARK(BM_ReadFile_Scrambled)->Arg(256 << 10);

// A script of 300 sprites and 30 animations of 10 frames each, read by both
// managers and destroyed again.
void BM_SpriteScript(benchmark::State& state)
{
    Temp_Dir dir;
    std::string script = "<Sprites>\n";
    for (int i = 0; i < 300; ++i)
        script += "  <Sprite Name=\"sprite_" + std::to_string(i) +
                  "\" Imagefile=\"sheet.png\" ImageRect=\"0,0,64,64\" Blend=\"0\" />\n";
    // Animation a uses sprites a * 10 to a * 10 + 9, so anim_29 ends at sprite_299 and each sprite
    // is used once. Changing either count means keeping these names within the sprites written
    // above. Key times run from 0.0 to 0.9, inside the duration of 1.
    for (int a = 0; a < 30; ++a) {
        script += "  <Animation Name=\"anim_" + std::to_string(a) + "\" Duration=\"1\">\n";
        for (int k = 0; k < 10; ++k)
            script += "    <KeyFrame Value=\"sprite_" + std::to_string(a * 10 + k) + "\" Time=\"0." +
                      std::to_string(k) + "\" />\n";
        script += "  </Animation>\n";
    }
    script += "</Sprites>\n";
    const std::string path = dir.write("bench.sprite", script);
    // Built once, before the loop and before the singleton is used, so its start-up is not timed.
    // The benchmark writes no Kive.cfg at this path.
    kive::Root root(dir.path + "/Kive.cfg");
    for (auto _ : state) {
        std::vector<kive::Resource*> created;
        kive::Resource_Load::singleton()->load_script(path, &created);
        benchmark::DoNotOptimize(created.data());
        // Clears the names so that the next round loads the same script from an empty start. The
        // pointers in created are not to be used after this.
        kive::Resource_Load::singleton()->destroy_all_resource();
    }
    // 300 sprites and 30 animations per round; key frames are not counted.
    state.SetItemsProcessed(state.iterations() * 330);
}
BENCHMARK(BM_SpriteScript)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

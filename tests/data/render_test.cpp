// The game's pictures decoded and drawn by the engine on the offscreen
// driver: a whole act with moles, hole fronts, seat panel and window frame,
// checked at a few points and saved as a screenshot for inspection.
#include "KiveRenderSystem.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSprite.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024, height = 768;

std::map<std::string, int> act_keys(int act)
{
    std::ifstream in("thumpit/Scene/scenemap0.ini");
    std::map<std::string, int> kv;
    std::string line, section, want = "act" + std::to_string(act);
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') section = line.substr(1, line.find(']') - 1);
        size_t eq = line.find('=');
        if (section == want && eq != std::string::npos) kv[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return kv;
}

void save_png(const std::string& path, const std::vector<std::uint32_t>& argb)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = argb[size_t(y) * width + size_t(x)];
            row[size_t(x) * 3] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

struct Rgb {
    int r, g, b;
};
Rgb rgb_of(std::uint32_t p) { return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }

class Data_Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The game's own engine settings: window size and texture filtering.
        root_ = std::make_unique<kive::Root>("./thumpit/Config/Kive.cfg");
        root_->restore_config();
        root_->initialise("data test");
        rs_ = dynamic_cast<kive::Render_System_Gl*>(root_->render_system());
        ASSERT_NE(rs_, nullptr);
        for (const char* list : {"./thumpit/resload/Common.res", "./thumpit/resload/Game.res"})
            ASSERT_TRUE(kive::Resource_Load::singleton()->load_pack_list(list, &created_));
        for (kive::Resource* r : created_) r->load();
        kive::Resource_Load::singleton()->check_all_loaded();
    }

    void TearDown() override
    {
        sprites_.clear();
        kive::Resource_Load::singleton()->destroy_all_resource();
        root_->sound_manager()->destroy_all_resource();
        root_->music_manager()->destroy_all_resource();
    }

    kive::Sprite* sprite(const std::string& name, float x, float y, float hx = 0.5f, float hy = 0.5f)
    {
        sprites_.push_back(std::make_unique<kive::Sprite>(name));
        kive::Sprite* s = sprites_.back().get();
        s->set_position(kive::Point(x, y));
        s->set_hot(kive::Point(hx, hy));
        return s;
    }

    std::unique_ptr<kive::Root> root_;
    kive::Render_System_Gl* rs_ = nullptr;
    std::vector<kive::Resource*> created_;
    std::vector<std::unique_ptr<kive::Sprite>> sprites_;

    // Draws everything queued, reads the frame back and keeps it as an artefact.
    std::vector<std::uint32_t> render(const std::string& artefact)
    {
        EXPECT_TRUE(rs_->begin_scene());
        rs_->clear(0xFF000000u);
        for (auto& s : sprites_) s->draw();
        if (weather_ > 0) draw_weather();
        auto pixels = rs_->read_pixels(0, 0, width, height);
        rs_->end_scene();
        std::filesystem::create_directories(STAGE_DIR "/../test-artifacts");
        if (pixels.size() == size_t(width) * height) save_png(STAGE_DIR "/../test-artifacts/" + artefact, pixels);
        return pixels;
    }

    // Rain (1) or snow (2) the way the weather layers draw it: 10 x 10 cells
    // of the weather sheet at 1.8 times their size.
    void draw_weather()
    {
        kive::Render_Texture* sheet = rs_->get_texture("thumpit/gfx/Weather.png");
        kive::Sprite drop;
        drop.set_scale(kive::Size(1.8f, 1.8f));
        unsigned r = 12345;
        auto next = [&r]() { return (r = r * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < 500; ++i) {
            int col = int(next() % 10), row = int(next() % 2);
            float x = float(next() % 1024), y = float(next() % 738);
            drop.set_texture(sheet, kive::Point(float(col * 10), float(weather_ == 2 ? row * 10 : 20)), kive::Size(10, 10));
            drop.set_rotation(weather_ == 1 ? -0.2f : 0.0f);
            drop.set_position(kive::Point(x, 738 - y));
            drop.draw();
        }
    }

    int weather_ = 0;

    void stage_act(int act);
};

Rgb at(const std::vector<std::uint32_t>& pixels, int x, int y)
{
    return rgb_of(pixels[size_t(height - 1 - y) * width + size_t(x)]);
}

TEST_F(Data_Render, LoadingPictureFillsTheWindow)
{
    sprite("Loading", 0, 0, 0, 0);
    sprite("Cursor", 600, 300, 0, 1);
    auto pixels = render("data-loading.png");
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    // corners are scenery, not the clear colour
    for (auto [x, y] : {std::pair{2, 2}, {1021, 2}, {2, 765}, {1021, 765}}) {
        Rgb c = at(pixels, x, y);
        EXPECT_GT(c.r + c.g + c.b, 150) << x << "," << y;
    }
}

class Data_Render_Act : public Data_Render, public ::testing::WithParamInterface<int> {};

// A whole act as the main scene shows it: scenery, moles (some half risen),
// hole fronts, seat panel, window frame, hammer and the act's weather.
void Data_Render::stage_act(int act)
{
    weather_ = act == 1 || act == 3 ? 2 : act == 2 ? 1 : 0;
    auto kv = act_keys(act);
    sprite("SceneBack_" + std::to_string(act), 5, 5, 0, 0);
    for (int h = 0; h < 9; ++h) {
        std::string k = std::to_string(h);
        if (h % 2 == 0)
            sprite("Mole" + std::to_string((h + act) % 6) + "_0", float(kv["MolePosX" + k]),
                   float(kv["MolePosY" + k]), 0.5f, 0);
        sprite("HoleBunker" + std::to_string(act) + "_" + k, float(kv["HoleDownPosX" + k]),
               float(kv["HoleDownPosY" + k]));
    }
    sprite("InfoBack", 270, 650);
    for (int c = 0; c < 3; ++c) {
        sprite("Mole" + std::to_string(c * 2) + "_10", 81 + 127 * c, 664)->set_scale(kive::Size(0.6f, 0.6f));
        sprite("Hammer" + std::to_string(c * 2) + "_0", 110 + 127 * c, 680)->set_scale(kive::Size(0.3f, 0.3f));
    }
    sprite("JoinIn", 460, 660);
    sprite("MainFrameBk", 0, 0, 0, 0)->set_size(kive::Size(width, height));
    sprite("Hammer" + std::to_string(act) + "_1", 600, 300);
    // A mole half out of its hole, as during a rise: the source rectangle
    // shows its upper part, and a fading star over it.
    kive::Sprite* rising = sprite("Mole" + std::to_string(act) + "_0", float(kv["MolePosX1"]),
                                  float(kv["MolePosY1"]), 0.5f, 0);
    rising->set_zpos(2 - 1000);
    rising->set_enable_src_rect(true);
    kive::Rect half = rising->get_src_rect();
    half.bottom = half.top + std::floor(half.get_height() / 2);
    rising->set_src_rect(half);
    rising->set_size(kive::Size(half.get_width(), half.get_height()));
    sprite("HoleBunker" + std::to_string(act) + "_1", float(kv["HoleDownPosX1"]),
           float(kv["HoleDownPosY1"]))->set_zpos(3 - 1000);
    sprite("Hammer" + std::to_string((act + 2) % 6) + "_0", 300, 200)->set_color(kive::Color(0x80FFFFFFu));
}

TEST_P(Data_Render_Act, MolesSeatPanelFrameAndWeatherDrawThroughTheEngine)
{
    const int act = GetParam();
    stage_act(act);
    auto kv = act_keys(act);
    auto pixels = render("data-act" + std::to_string(act) + ".png");
    ASSERT_EQ(pixels.size(), size_t(width) * height);

    // The opening of an empty hole is dark; a risen mole covers its own.
    Rgb empty = at(pixels, kv["HoleUpPosX1"], kv["HoleUpPosY1"] - 22);
    Rgb mole = at(pixels, kv["MolePosX0"], kv["MolePosY0"] + 40);
    if (weather_ == 0) {
        EXPECT_LT(empty.r + empty.g + empty.b, 150);
    }
    EXPECT_GT(mole.r + mole.g + mole.b, empty.r + empty.g + empty.b + 60);
    // The title bar is blue.
    Rgb title = at(pixels, 500, 760);
    EXPECT_GT(title.b, title.r + 40);
    if (act == 0) {
        Rgb sky = at(pixels, 300, 560), grass = at(pixels, 60, 300);
        EXPECT_GT(sky.b, 180);
        EXPECT_GT(grass.g, grass.r + 30);
        EXPECT_GT(grass.g, grass.b + 30);
    }
}

// The drawing shortcuts (no depth test while quads arrive in depth order,
// no blending for opaque pictures, sprites cut to their visible texels, the
// nearest texel where one texel is drawn to a pixel, the bare texel for
// white vertex colours, opaque 1:1 pictures drawn where no depth buffer is
// attached) change no pixel of the game's scenes, filtered or not.
TEST_P(Data_Render_Act, ShortcutsGiveTheSamePictureAsPlainDrawing)
{
    const int act = GetParam();
    stage_act(act);
    for (bool filter : {false, true}) {
        rs_->set_texture_filter(filter);
        rs_->set_fast_paths(false);
        const auto plain = render("data-act" + std::to_string(act) + "-plain.png");
        const unsigned plain_quads = rs_->last_frame_stats().quads;
        rs_->set_fast_paths(true);
        const auto fast = render("data-act" + std::to_string(act) + "-fast.png");
        ASSERT_EQ(plain.size(), fast.size());
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < plain.size(); ++i)
            if ((plain[i] & 0xFFFFFFu) != (fast[i] & 0xFFFFFFu) && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << "filter " << filter << ", first at x " << first % width
                              << " y " << first / width << ": " << std::hex << plain[first]
                              << " plain, " << fast[first] << " fast";
        // The frame and the scenery front are cut to what shows; the first
        // act's scenery (opaque throughout) is drawn unblended, and what is
        // drawn one texel to a pixel samples the nearest texel.
        const kive::Render_Stats& stats = rs_->last_frame_stats();
        EXPECT_GT(stats.quads, plain_quads);
        if (act == 0) {
            EXPECT_GT(stats.unblended_quads, 0u);
            // ...and copied straight through where it is drawn 1:1.
            EXPECT_GT(stats.depthless_quads, 0u);
        }
        EXPECT_GT(stats.bare_texel_quads, 0u);
        EXPECT_EQ(stats.nearest_quads > 0, filter);
    }
}

INSTANTIATE_TEST_SUITE_P(Acts, Data_Render_Act, ::testing::Values(0, 1, 2, 3));

}  // namespace

// A root with a small window on the offscreen driver, one scene unit to one
// pixel, and helpers to draw quads and read the back buffer.
#include "gl_fixture.h"

#include "KiveRenderWindow.h"

namespace render_test {

// Gives each test a render system on a small window, with calls to open a frame, fill textures,
// build quads and read pixels and depth back. SetUp creates root_ and takes rs_ from it; TearDown
// deletes root_ and clears both pointers, as rs_ is only borrowed. Drawing and reading belong
// between begin and end.
Rgba unpack(std::uint32_t argb)
{
    return Rgba{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24)};
}

void Gl_Fixture::SetUp()
{
    root_ = new kive::Root("./no-such-dir/render-test.cfg");
    kive::Config_Option* c = root_->config_options();
    // Set before initialise. Window and geometry have the same size, so tests can use pixel
    // positions as scene coordinates.
    c->width = window_width;
    c->height = window_height;
    c->geometry_width = window_width;
    c->geometry_height = window_height;
    root_->initialise("render test");
    // Null if the root made another kind of render system; the assertion then ends SetUp and gtest
    // does not run the test body.
    rs_ = dynamic_cast<kive::Render_System_Gl*>(root_->render_system());
    ASSERT_NE(rs_, nullptr);
    ASSERT_TRUE(rs_->has_device());
}

void Gl_Fixture::TearDown()
{
    delete root_;
    root_ = nullptr;
    rs_ = nullptr;
}

void Gl_Fixture::begin(std::uint32_t clear_color)
{
    ASSERT_TRUE(rs_->begin_scene());
    rs_->clear(clear_color);
}

void Gl_Fixture::end() { rs_->end_scene(); }

kive::Render_Texture* Gl_Fixture::solid_texture(const std::string& name, std::uint32_t argb,
                                                int w, int h)
{
    kive::Render_Texture* t = rs_->create_texture(name, w, h);
    t->ckeck_loaded();
    unsigned* p = t->lock(false, 0, 0, 0, 0);
    EXPECT_NE(p, nullptr);
    if (p) {
        const int tw = static_cast<int>(t->get_size().width);
        const int th = static_cast<int>(t->get_size().height);
        for (int i = 0; i < tw * th; ++i)
            p[i] = argb;
        t->unlock();
    }
    return t;
}

kive::Render_Quad Gl_Fixture::quad(float x0, float y0, float x1, float y1, std::uint32_t color,
                                   kive::Render_Texture* texture, kive::Render_Blend blend,
                                   float z) const
{
    kive::Render_Quad q;
    q.blend = blend;
    q.texture = texture;
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    // Runs against y: the lower edge y0 gets 1 and the upper edge y1 gets 0.
    const float vs[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        q.v[i].x = xs[i];
        q.v[i].y = ys[i];
        q.v[i].z = z;
        q.v[i].color = color;
        q.v[i].u = us[i];
        q.v[i].v = vs[i];
    }
    return q;
}

std::uint32_t Gl_Fixture::pixel_at(float x, float y)
{
    const int px = static_cast<int>(x);
    // Scene y counts up from the bottom and rows count from the top, so y 40 becomes row 96 - 1 -
    // 40 = 55.
    const int py = window_height - 1 - static_cast<int>(y);
    const auto pixels = rs_->read_pixels(px, py, 1, 1);
    return pixels.empty() ? 0xDEADBEEFu : pixels[0];
}

float Gl_Fixture::depth_at(float x, float y)
{
    const int px = static_cast<int>(x);
    const int py = window_height - 1 - static_cast<int>(y);
    const auto depth = rs_->read_depth(px, py, 1, 1);
    // GL depth lies between 0 and 1, so -1 cannot be taken for a real reading.
    return depth.empty() ? -1.0f : depth[0];
}

} // namespace render_test

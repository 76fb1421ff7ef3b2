// The five blend modes' colour operations and destination factors, the alpha
// test and the depth test, read back from the GL back buffer.
#include "gl_fixture.h"

#include <algorithm>
#include <cmath>

using namespace render_test;

namespace {

// Draws quads through the GL render system and compares the pixels read back with values worked
// out on the CPU. expected_colour does the blend arithmetic for one row of the blends table, and
// the first test runs every row against the same three colours. The other tests cover vertex
// alpha, a mode outside the table, transparent quads and depth order. Pixels and depth are read
// between begin and end, while the frame is still open.
class Blend_Test : public Gl_Fixture {};

struct Expected_Blend {
    const char* name;
    kive::Render_Blend mode;
    int op;          // 0 multiply, 1 add, 2 subtract
    bool additive;   // destination factor one instead of 1 - source alpha
};

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Combines texture and vertex per channel, weights the result by the product of both alphas and
// adds the target times its factor. With BLEND_DEFAULT and the first test's colours, red is
// 192/255 * 32/255 = 0.094, times alpha 0.502 gives 0.047, plus 64/255 * 0.498 = 0.125, which
// comes to 44 of 255.
std::uint32_t expected_colour(const Expected_Blend& b, std::uint32_t texel, std::uint32_t vertex,
                              std::uint32_t dest)
{
    const Rgba t = unpack(texel);
    const Rgba v = unpack(vertex);
    const Rgba d = unpack(dest);
    const float alpha = (t.a / 255.0f) * (v.a / 255.0f);
    const int tc[3] = {t.r, t.g, t.b};
    const int vc[3] = {v.r, v.g, v.b};
    const int dc[3] = {d.r, d.g, d.b};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const float tf = tc[i] / 255.0f;
        const float vf = vc[i] / 255.0f;
        float c = b.op == 0 ? tf * vf : b.op == 1 ? tf + vf : tf - vf;
        // Clamped before the alpha weighting, since a sum can pass one and a difference can fall
        // below zero. Blue in the subtract case is 64 - 96, which must count as 0 and not darken
        // the target.
        c = clamp01(c);
        const float dst = dc[i] / 255.0f * (b.additive ? 1.0f : 1.0f - alpha);
        out[i] = static_cast<int>(std::lround(clamp01(c * alpha + dst) * 255.0f));
    }
    return 0xFF000000u | (out[0] << 16) | (out[1] << 8) | out[2];
}

const Expected_Blend blends[] = {
    {"BLEND_DEFAULT", kive::BLEND_DEFAULT, 0, false},
    {"BLEND_COLOR_ADD", kive::BLEND_COLOR_ADD, 1, false},
    {"BLEND_ADDITIVE", kive::BLEND_ADDITIVE, 0, true},
    {"BLEND_ADDITIVE_COLOR_ADD", kive::BLEND_ADDITIVE_COLOR_ADD, 1, true},
    {"BLEND_COLOR_SUBTRACT", kive::BLEND_COLOR_SUBTRACT, 2, false},
};

TEST_F(Blend_Test, EachModeCombinesTextureVertexAndTarget)
{
    const std::uint32_t texel = 0x80C08040;
    const std::uint32_t vertex = 0xFF204060;
    const std::uint32_t dest = 0xFF404040;
    kive::Render_Texture* t = solid_texture("texel", texel);
    for (const Expected_Blend& b : blends) {
        begin(dest);
        rs_->render_quad(quad(10, 10, 100, 80, vertex, t, b.mode));
        SCOPED_TRACE(b.name);
        EXPECT_RGB_NEAR(pixel_at(50, 40), expected_colour(b, texel, vertex, dest), 3);
        end();
    }
}

TEST_F(Blend_Test, VertexAlphaScalesTextureAlpha)
{
    kive::Render_Texture* t = solid_texture("opaque", 0xFFFFFFFF);
    begin(0xFF000000);
    // White at vertex alpha 128 over black gives 255 * 128/255 = 128, or 0x80 in each channel.
    rs_->render_quad(quad(0, 0, 128, 96, 0x80FFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFF808080u, 2);
    end();
}

TEST_F(Blend_Test, UnknownModeKeepsThePreviousDeviceState)
{
    const std::uint32_t dest = 0xFF404040;
    kive::Render_Texture* t = solid_texture("texel", 0x80C08040);
    begin(dest);
    rs_->render_quad(quad(0, 0, 60, 96, 0xFF204060, t, kive::BLEND_ADDITIVE));
    // The value 7 is in no row of the table. The gap between x 60 and 64 keeps the two quads
    // apart, so each sample below sees just one of them.
    rs_->render_quad(quad(64, 0, 128, 96, 0xFF204060, t, static_cast<kive::Render_Blend>(7)));
    // The requested mode is recorded as it came, even though the device state stays that of the
    // quad before.
    EXPECT_EQ(rs_->current_blend(), 7);
    // Mode 7 drew exactly as the additive quad before it.
    EXPECT_RGB_NEAR(pixel_at(100, 48), pixel_at(30, 48), 1);
    end();
}

TEST_F(Blend_Test, FullyTransparentQuadLeavesColourAndDepth)
{
    kive::Render_Texture* clear_texel = solid_texture("clear", 0x00FFFFFF);
    kive::Render_Texture* opaque = solid_texture("opaque", 0xFFFFFFFF);
    begin(0xFF000000);
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFF0000, opaque, kive::BLEND_DEFAULT, 0.0f));
    const float depth_before = depth_at(64, 48);
    // Nearer than the red quad, but invisible: through texture alpha and
    // through vertex alpha.
    rs_->render_quad(quad(0, 0, 64, 96, 0xFF0000FF, clear_texel, kive::BLEND_DEFAULT, 50.0f));
    rs_->render_quad(quad(64, 0, 128, 96, 0x000000FF, opaque, kive::BLEND_ADDITIVE, 50.0f));
    EXPECT_RGB_NEAR(pixel_at(30, 48), 0xFFFF0000u, 0);
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFFFF0000u, 0);
    // Blending with alpha 0 would leave the colour alone anyway, so only the unchanged depth shows
    // that the quads were dropped before the depth write.
    EXPECT_FLOAT_EQ(depth_at(30, 48), depth_before);
    EXPECT_FLOAT_EQ(depth_at(100, 48), depth_before);
    // So a quad between the two depths still shows.
    rs_->render_quad(quad(0, 0, 128, 96, 0xFF00FF00, opaque, kive::BLEND_DEFAULT, 10.0f));
    EXPECT_RGB_NEAR(pixel_at(30, 48), 0xFF00FF00u, 0);
    end();
}

TEST_F(Blend_Test, LargerZIsNearerWhateverTheOrder)
{
    struct Case {
        float first_z;
        float second_z;
        std::uint32_t expected; // first red, second green
    };
    const Case cases[] = {
        {5.0f, 1.0f, 0xFFFF0000},    // nearer first covers the later one
        {1.0f, 5.0f, 0xFF00FF00},    // nearer second covers
        {3.0f, 3.0f, 0xFF00FF00},    // equal depth: drawing order
        {-9000.0f, 10000.0f, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        begin();
        rs_->render_quad(quad(0, 0, 80, 96, 0xFFFF0000, nullptr, kive::BLEND_DEFAULT, c.first_z));
        // The quads overlap from x 40 to 80, and the sample at 60 lies in both.
        rs_->render_quad(quad(40, 0, 128, 96, 0xFF00FF00, nullptr, kive::BLEND_DEFAULT, c.second_z));
        SCOPED_TRACE(std::to_string(c.first_z) + " vs " + std::to_string(c.second_z));
        EXPECT_RGB_NEAR(pixel_at(60, 48), c.expected, 0);
        end();
    }
}

TEST_F(Blend_Test, DepthRangeEndsAtTheNearAndFarPlanes)
{
    begin();
    // Drawn at 10000.5 but no longer at 10002, so the near plane lies between the two; -9998 is
    // still within the far plane.
    rs_->render_quad(quad(0, 0, 40, 96, 0xFFFF0000, nullptr, kive::BLEND_DEFAULT, 10000.5f));
    rs_->render_quad(quad(40, 0, 80, 96, 0xFFFF0000, nullptr, kive::BLEND_DEFAULT, 10002.0f));
    rs_->render_quad(quad(80, 0, 128, 96, 0xFFFF0000, nullptr, kive::BLEND_DEFAULT, -9998.0f));
    EXPECT_RGB_NEAR(pixel_at(20, 48), 0xFFFF0000u, 0);
    EXPECT_RGB_NEAR(pixel_at(60, 48), 0xFF000000u, 0); // beyond the near plane
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFFFF0000u, 0);
    end();
}

} // namespace

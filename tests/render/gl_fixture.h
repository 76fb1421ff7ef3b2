// A root with a small window on the offscreen driver, one scene unit to one
// pixel, and helpers to draw quads and read the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveRoot.h"
#include "RenderModules/KiveRenderSystemGl.h"

namespace render_test {

constexpr int window_width = 128;
constexpr int window_height = 96;

struct Rgba {
    int r, g, b, a;
};

Rgba unpack(std::uint32_t argb);

class Gl_Fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a frame cleared to the colour (0xAARRGGBB) and depth 1.
    void begin(std::uint32_t clear_color = 0xFF000000u);
    void end();

    // A blank texture filled with one colour, decoded and registered.
    kive::Render_Texture* solid_texture(const std::string& name, std::uint32_t argb, int w = 8,
                                        int h = 8);
    // An axis-aligned quad in scene units (y up) covering the whole texture.
    kive::Render_Quad quad(float x0, float y0, float x1, float y1, std::uint32_t color,
                           kive::Render_Texture* texture = nullptr,
                           kive::Render_Blend blend = kive::BLEND_DEFAULT, float z = 0.0f) const;

    // Back-buffer pixel at a scene point (y up).
    std::uint32_t pixel_at(float x, float y);
    float depth_at(float x, float y);

    kive::Root* root_ = nullptr;
    kive::Render_System_Gl* rs_ = nullptr;
};

} // namespace render_test

// Channels within a tolerance of the expected 0xAARRGGBB (alpha ignored: the
// window has none).
#define EXPECT_RGB_NEAR(actual, expected, tol)                                     \
    do {                                                                           \
        const ::render_test::Rgba a_ = ::render_test::unpack(actual);              \
        const ::render_test::Rgba e_ = ::render_test::unpack(expected);            \
        EXPECT_NEAR(a_.r, e_.r, tol) << "red of " << std::hex << (actual);         \
        EXPECT_NEAR(a_.g, e_.g, tol) << "green of " << std::hex << (actual);       \
        EXPECT_NEAR(a_.b, e_.b, tol) << "blue of " << std::hex << (actual);        \
    } while (0)

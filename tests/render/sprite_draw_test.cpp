// Sprites drawn for real: corner colours, rotation, source rectangles,
// children first and depth against drawing order.
#include "gl_fixture.h"

#include <cmath>

#include "KiveSprite.h"

using namespace render_test;

namespace {

class Sprite_Draw_Test : public Gl_Fixture {
protected:
    // A 64 x 64 texture in four 32 x 32 quadrants (texture y down):
    // top-left red, top-right green, bottom-left blue, bottom-right white.
    kive::Render_Texture* quadrant_texture()
    {
        kive::Render_Texture* t = solid_texture("quadrants", 0, 64, 64);
        unsigned* p = t->lock(false, 0, 0, 0, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                p[y * 64 + x] = y < 32 ? (x < 32 ? 0xFFFF0000 : 0xFF00FF00)
                                       : (x < 32 ? 0xFF0000FF : 0xFFFFFFFF);
        t->unlock();
        return t;
    }
};

TEST_F(Sprite_Draw_Test, CornerColoursAppearAtTheirScreenCorners)
{
    kive::Sprite s(solid_texture("white", 0xFFFFFFFF));
    s.set_size(kive::Size(128, 96));
    s.set_hot(kive::Point(0, 0));
    s.set_color_rect(kive::Color_Rect(kive::Color(255, 0, 0), kive::Color(0, 255, 0),
                                      kive::Color(0, 0, 255), kive::Color(255, 255, 255)));
    begin();
    s.draw();
    const auto rows = rs_->read_pixels(0, 0, window_width, window_height);
    const auto at = [&](int x, int y) { return rows[y * window_width + x]; };
    // Window rows run top down: the bottom-left corner is the last row.
    EXPECT_RGB_NEAR(at(0, window_height - 1), 0xFFFF0000u, 6);
    EXPECT_RGB_NEAR(at(window_width - 1, window_height - 1), 0xFF00FF00u, 6);
    EXPECT_RGB_NEAR(at(0, 0), 0xFF0000FFu, 6);
    EXPECT_RGB_NEAR(at(window_width - 1, 0), 0xFFFFFFFFu, 6);
    end();
}

TEST_F(Sprite_Draw_Test, TextureImageIsUprightOnScreen)
{
    kive::Sprite s(quadrant_texture());
    s.set_position(kive::Point(64, 48)); // centred by default
    begin();
    s.draw();
    EXPECT_RGB_NEAR(pixel_at(40, 70), 0xFFFF0000u, 0); // upper left
    EXPECT_RGB_NEAR(pixel_at(90, 70), 0xFF00FF00u, 0); // upper right
    EXPECT_RGB_NEAR(pixel_at(40, 25), 0xFF0000FFu, 0); // lower left
    EXPECT_RGB_NEAR(pixel_at(90, 25), 0xFFFFFFFFu, 0); // lower right
    EXPECT_RGB_NEAR(pixel_at(20, 48), 0xFF000000u, 0); // outside 32..96
    end();
}

TEST_F(Sprite_Draw_Test, SourceRectangleShowsOnePartAtTheNodeSize)
{
    kive::Sprite s(quadrant_texture());
    s.set_position(kive::Point(64, 48));
    s.set_src_rect(kive::Rect(32, 32, 64, 64)); // the white quadrant
    s.set_enable_src_rect(true);
    begin();
    s.draw();
    EXPECT_RGB_NEAR(pixel_at(40, 70), 0xFFFFFFFFu, 0);
    EXPECT_RGB_NEAR(pixel_at(90, 25), 0xFFFFFFFFu, 0);
    EXPECT_RGB_NEAR(pixel_at(33, 48), 0xFFFFFFFFu, 0); // still 64 wide
    EXPECT_RGB_NEAR(pixel_at(20, 48), 0xFF000000u, 0);
    end();
}

TEST_F(Sprite_Draw_Test, RotationTurnsAboutTheHotSpot)
{
    kive::Sprite s(solid_texture("bar", 0xFFFFFFFF, 64, 32));
    s.set_position(kive::Point(64, 48));
    s.set_size(kive::Size(64, 32));
    s.set_rotation(static_cast<float>(M_PI / 2));
    begin();
    s.draw();
    // Now 32 wide (x 48..80) and 64 tall (y 16..80).
    EXPECT_RGB_NEAR(pixel_at(64, 20), 0xFFFFFFFFu, 0);
    EXPECT_RGB_NEAR(pixel_at(64, 76), 0xFFFFFFFFu, 0);
    EXPECT_RGB_NEAR(pixel_at(40, 48), 0xFF000000u, 0);
    EXPECT_RGB_NEAR(pixel_at(88, 48), 0xFF000000u, 0);
    EXPECT_RGB_NEAR(pixel_at(52, 48), 0xFFFFFFFFu, 0);
    end();
}

TEST_F(Sprite_Draw_Test, CounterClockwiseRotationOfAnOffCentreCorner)
{
    // Hot spot at the bottom-left: a quarter turn swings the bar up.
    kive::Sprite s(solid_texture("bar", 0xFFFFFFFF, 64, 32));
    s.set_size(kive::Size(40, 10));
    s.set_hot(kive::Point(0, 0));
    s.set_position(kive::Point(64, 20));
    s.set_rotation(static_cast<float>(M_PI / 2));
    begin();
    s.draw();
    EXPECT_RGB_NEAR(pixel_at(60, 50), 0xFFFFFFFFu, 0); // x 54..64, y 20..60
    EXPECT_RGB_NEAR(pixel_at(80, 25), 0xFF000000u, 0); // where it was unrotated
    end();
}

TEST_F(Sprite_Draw_Test, ChildrenAreDrawnFirstAndDepthBeatsOrder)
{
    kive::Render_Texture* white = solid_texture("white", 0xFFFFFFFF);
    kive::Sprite parent(white);
    parent.set_size(kive::Size(60, 60));
    parent.set_position(kive::Point(40, 48));
    parent.set_color(kive::Color(255, 0, 0));
    kive::Sprite child(white);
    child.set_size(kive::Size(60, 60));
    child.set_position(kive::Point(40, 0)); // relative: centred at (80, 48)
    child.set_color(kive::Color(0, 255, 0));
    parent.insert_child(&child);

    begin();
    parent.draw();
    EXPECT_RGB_NEAR(pixel_at(60, 48), 0xFFFF0000u, 0); // same depth: the parent covers
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFF00FF00u, 0);
    end();

    child.set_zpos(1);
    begin();
    parent.draw();
    EXPECT_RGB_NEAR(pixel_at(60, 48), 0xFF00FF00u, 0); // nearer child wins
    end();

    parent.set_visible(false);
    begin();
    parent.draw();
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFF000000u, 0); // hidden with its parent
    end();
    parent.remove_all_children();
}

} // namespace

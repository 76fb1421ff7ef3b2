// How a sprite turns its node state into a quad: corners with hot spot,
// scale and rotation, texture coordinates with and without a source
// rectangle, corner colours and depth.
#include <gtest/gtest.h>

#include <cmath>

#include "fake_texture.h"
#include "KiveError.h"
#include "KiveMouseCursor.h"
#include "KiveSprite.h"

using test_support::Fake_Texture;

namespace {

// Checks sprite placement by numbers alone, with no pixels read back. The tests of corners,
// texture coordinates and colours set up a Probe_Sprite over a Fake_Texture, call build() and
// compare the vertices, taking the extent from bounds(). The other sprite tests and the
// Mouse_Cursor tests use the public interface, and where something is drawn they read the
// texture's checks counter to tell whether a sprite was reached. Each test builds its own objects,
// so their order does not matter.
class Probe_Sprite : public kive::Sprite {
public:
    using kive::Sprite::Sprite;
    // Returns a reference to the sprite's own quad_, not a copy: a later build() on the same
    // sprite changes what an earlier result shows.
    const kive::Render_Quad& build()
    {
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(build_quad());
        return quad_;
    }
};

struct Box {
    float left, bottom, right, top;
};

// Seeds the box from vertex 0 and widens it over all four, so it assumes no vertex order and also
// holds for rotated quads.
Box bounds(const kive::Render_Quad& q)
{
    Box b{q.v[0].x, q.v[0].y, q.v[0].x, q.v[0].y};
    for (const kive::Render_Vertex& v : q.v) {
        b.left = std::min(b.left, v.x);
        b.right = std::max(b.right, v.x);
        b.bottom = std::min(b.bottom, v.y);
        b.top = std::max(b.top, v.y);
    }
    return b;
}

TEST(Sprite_Geometry, HotSpotAndScalePlaceTheCorners)
{
    Fake_Texture texture(64, 32);
    struct Case {
        kive::Point hot;
        kive::Size scale;
        Box expected;
    };
    // The corner is position minus hot spot times scaled size. In the last row the 64 x 32 texture
    // becomes 64 x 16 and its top right sits on (100, 100), giving 36..100 by 84..100.
    const Case cases[] = {
        {{0.5f, 0.5f}, {1, 1}, {68, 84, 132, 116}},
        {{0.0f, 0.0f}, {1, 1}, {100, 100, 164, 132}},
        {{0.5f, 0.5f}, {2, 1}, {36, 84, 164, 116}},
        {{1.0f, 1.0f}, {1, 0.5f}, {36, 84, 100, 100}},
    };
    for (const Case& c : cases) {
        Probe_Sprite s(&texture);
        s.set_position(kive::Point(100, 100));
        s.set_hot(c.hot);
        s.set_scale(c.scale);
        const kive::Render_Quad& q = s.build();
        const Box b = bounds(q);
        EXPECT_FLOAT_EQ(b.left, c.expected.left);
        EXPECT_FLOAT_EQ(b.bottom, c.expected.bottom);
        EXPECT_FLOAT_EQ(b.right, c.expected.right);
        EXPECT_FLOAT_EQ(b.top, c.expected.top);
        // Vertex order: bottom-left, bottom-right, top-right, top-left.
        EXPECT_FLOAT_EQ(q.v[0].x, b.left);
        EXPECT_FLOAT_EQ(q.v[0].y, b.bottom);
        EXPECT_FLOAT_EQ(q.v[2].x, b.right);
        EXPECT_FLOAT_EQ(q.v[2].y, b.top);
    }
}

// Only the parent's position reaches the child: (100, 50) + (10, 10) = (110, 60), less half of 40
// x 20 gives (90, 50). An inherited scale would make the box 120 wide.
TEST(Sprite_Geometry, DefaultHotSpotCentresAndParentsMoveChildren)
{
    Fake_Texture texture(40, 20);
    kive::Node parent;
    parent.set_position(kive::Point(100, 50));
    parent.set_scale(kive::Size(3, 3)); // not inherited
    Probe_Sprite s(&texture);
    s.set_position(kive::Point(10, 10));
    parent.insert_child(&s);
    const Box b = bounds(s.build());
    EXPECT_FLOAT_EQ(b.left, 90);
    EXPECT_FLOAT_EQ(b.bottom, 50);
    EXPECT_FLOAT_EQ(b.right, 130);
    EXPECT_FLOAT_EQ(b.top, 70);
    // The child is destroyed before the parent, being declared later, so it is detached while both
    // still exist.
    parent.remove_all_children();
}

// A quarter turn takes an offset (x, y) from the hot spot to (-y, x): the bottom-left (-32, -16)
// becomes (16, -32), which lands on (116, 68). The tolerance allows for rounding in the float
// angle.
TEST(Sprite_Geometry, QuarterTurnSwapsWidthAndHeight)
{
    Fake_Texture texture(64, 32);
    Probe_Sprite s(&texture);
    s.set_position(kive::Point(100, 100));
    s.set_rotation(static_cast<float>(M_PI / 2));
    const kive::Render_Quad& q = s.build();
    const Box b = bounds(q);
    EXPECT_NEAR(b.left, 84, 1e-3);
    EXPECT_NEAR(b.right, 116, 1e-3);
    EXPECT_NEAR(b.bottom, 68, 1e-3);
    EXPECT_NEAR(b.top, 132, 1e-3);
    // Counter-clockwise: the bottom-left corner goes to the bottom-right.
    EXPECT_NEAR(q.v[0].x, 116, 1e-3);
    EXPECT_NEAR(q.v[0].y, 68, 1e-3);
}

// Without a source rectangle, u runs from 32/128 to 96/128 and v from 0 to 64/128. Texture y
// points down, so the bottom vertices have the larger v.
TEST(Sprite_Geometry, TextureCoordinatesWithAndWithoutSourceRectangle)
{
    Fake_Texture texture(128, 128);
    Probe_Sprite s(&texture, kive::Point(32, 0), kive::Size(64, 64));
    const kive::Render_Quad& whole = s.build();
    EXPECT_FLOAT_EQ(whole.v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(whole.v[0].v, 0.5f); // bottom of the rectangle
    EXPECT_FLOAT_EQ(whole.v[2].u, 0.75f);
    EXPECT_FLOAT_EQ(whole.v[2].v, 0.0f);

    // The source rectangle counts from the sprite's own origin in the texture, (32, 0), so its
    // right edge is at (32 + 16) / 128 = 0.375.
    s.set_src_rect(kive::Rect(0, 0, 16, 16));
    s.set_enable_src_rect(true);
    // Overwrites the quad that whole refers to, so the checks on whole must come before this.
    const kive::Render_Quad& part = s.build();
    EXPECT_FLOAT_EQ(part.v[3].u, 0.25f);
    EXPECT_FLOAT_EQ(part.v[3].v, 0.0f);
    EXPECT_FLOAT_EQ(part.v[1].u, 0.375f);
    EXPECT_FLOAT_EQ(part.v[1].v, 0.125f);
    // The drawn size stays the node's.
    const Box b = bounds(part);
    EXPECT_FLOAT_EQ(b.right - b.left, 64);
}

TEST(Sprite_Geometry, ColoursBlendAndDepthGoToTheVertices)
{
    Fake_Texture texture(8, 8);
    Probe_Sprite s(&texture);
    // Color_Rect takes the top-left colour third and the top-right fourth, while the vertices run
    // around the quad; the last two therefore land in v[3] and v[2].
    s.set_color_rect(kive::Color_Rect(kive::Color(0xFFFF0000u), kive::Color(0xFF00FF00u),
                                      kive::Color(0xFF0000FFu), kive::Color(0x80FFFFFFu)));
    s.set_blend(kive::BLEND_ADDITIVE);
    s.set_zpos(-7);
    const kive::Render_Quad& q = s.build();
    EXPECT_EQ(q.v[0].color, 0xFFFF0000u); // bottom-left
    EXPECT_EQ(q.v[1].color, 0xFF00FF00u); // bottom-right
    EXPECT_EQ(q.v[2].color, 0x80FFFFFFu); // top-right
    EXPECT_EQ(q.v[3].color, 0xFF0000FFu); // top-left
    EXPECT_EQ(q.blend, kive::BLEND_ADDITIVE);
    EXPECT_EQ(q.texture, &texture);
    for (const kive::Render_Vertex& v : q.v)
        EXPECT_FLOAT_EQ(v.z, -7.0f);
}

TEST(Sprite_Geometry, SetTextureTakesTheAllocatedSize)
{
    Fake_Texture texture(128, 64);
    kive::Sprite s;
    EXPECT_EQ(s.get_hot().x, 0.5f);
    s.set_texture(&texture);
    EXPECT_EQ(s.get_texture_size().width, 128);
    EXPECT_EQ(s.get_size().height, 64);
    EXPECT_EQ(s.get_src_rect(), kive::Rect(0, 0, 128, 64));
    // A texture that reports no size yet is accepted, and the sprite's size becomes 0 instead of
    // keeping the previous 128 x 64.
    Fake_Texture undecoded(0, 0);
    s.set_texture(&undecoded);
    EXPECT_EQ(s.get_size().width, 0);
    s.set_texture(nullptr);
    EXPECT_EQ(s.get_texture(), nullptr);
}

TEST(Sprite_Geometry, HiddenSpriteDrawsNothingNotEvenChildren)
{
    Fake_Texture a(8, 8);
    Fake_Texture b(8, 8);
    kive::Sprite parent(&a);
    kive::Sprite child(&b);
    parent.insert_child(&child);
    parent.draw();
    EXPECT_EQ(a.checks, 1);
    EXPECT_EQ(b.checks, 1);
    // Both counters must stay at 1 after this: hiding the parent also stops the child, though the
    // child itself was never hidden.
    parent.set_visible(false);
    parent.draw();
    EXPECT_EQ(a.checks, 1);
    EXPECT_EQ(b.checks, 1);
    parent.remove_all_children();
}

TEST(Sprite_Geometry, UnknownResourceNameIsASceneError)
{
    kive::Sprite s;
    s.set_resource(""); // nothing
    try {
        s.set_resource("NoSuchSprite");
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const kive::scene_error& e) {
        // The whole text is compared, so a change to the library's wording must be made here too.
        EXPECT_STREQ(e.what(), "NoSuchSprite sprite resource not find");
    }
}

TEST(Mouse_Cursor, PositionIsKeptInsideTheArea)
{
    kive::Mouse_Cursor cursor;
    const kive::Rect area(0, 0, 1024, 768);
    cursor.set_constraint_area(&area);
    struct Case {
        kive::Point in;
        kive::Point out;
    };
    // The area's right and bottom edges are exclusive: 1024 is held to 1023 and 768 to 767, while
    // negative values go to 0.
    const Case cases[] = {
        {{0, 768}, {0, 767}},     {{1024, 0}, {1023, 0}}, {{-5, -5}, {0, 0}},
        {{500, 300}, {500, 300}}, {{2000, 2000}, {1023, 767}},
    };
    for (const Case& c : cases) {
        cursor.set_position(c.in);
        EXPECT_EQ(cursor.get_position().x, c.out.x);
        EXPECT_EQ(cursor.get_position().y, c.out.y);
    }
    cursor.set_position(kive::Point(1000, 700));
    // A relative move is held in the same way: (1100, 800) ends at (1023, 767).
    cursor.offset_position(kive::Point(100, 100));
    EXPECT_EQ(cursor.get_position().x, 1023);
    EXPECT_EQ(cursor.get_position().y, 767);
    // A hot spot y of 1 puts the image's top edge at the cursor's position.
    EXPECT_EQ(cursor.get_cursor()->get_hot().y, 1.0f);
}

TEST(Mouse_Cursor, DrawsItsSpriteAtPositionMinusCentrepoint)
{
    kive::Mouse_Cursor cursor;
    const kive::Rect area(0, 0, 1024, 768);
    cursor.set_constraint_area(&area);
    Fake_Texture texture(32, 32);
    cursor.get_cursor()->set_texture(&texture, kive::Point(0, 0), kive::Size(16, 24));
    cursor.set_position(kive::Point(200, 300));
    cursor.set_centrepoint(kive::Point(4, 2));
    cursor.draw();
    EXPECT_EQ(texture.checks, 1);
    // 200 - 4 = 196 and 300 - 2 = 298: the centrepoint moves the image, not the reported cursor
    // position.
    EXPECT_EQ(cursor.get_cursor()->get_position().x, 196);
    EXPECT_EQ(cursor.get_cursor()->get_position().y, 298);
    EXPECT_EQ(cursor.get_cursor()->get_size().height, 24);
    // A hidden cursor must not touch its texture, so the count stays at 1.
    cursor.hide();
    cursor.draw();
    EXPECT_EQ(texture.checks, 1);
}

} // namespace

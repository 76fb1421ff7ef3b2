// Where a frame differs from the last one: a table of small frames (a clear
// and a few quads, boxes straight from their corners) and the parts that
// must be drawn again, or the whole frame.
#include <gtest/gtest.h>

#include "RenderModules/KiveFrameDamage.h"

#include <vector>

namespace {

using kive::Kept_Entry;
using kive::Pixel_Box;

// Compares two lists of frame entries through kive::changed_boxes and checks which pixels the
// returned boxes cover. clear and quad build the entries, box_of tells changed_boxes which pixels
// a quad takes, and covers and whole judge the result. The first test alters a base frame in small
// ways and probes points that must or must not be redrawn. The second holds the cases that must
// give the whole frame, then many small changes that must come back as a few boxes.
constexpr int width = 256;
constexpr int height = 192;

Kept_Entry clear(unsigned color = 0) { return Kept_Entry{true, color, 0, kive::Render_Quad()}; }

// A quad over pixels [x0, x1) x [y0, y1).
Kept_Entry quad(float x0, float y0, float x1, float y1, int blend = kive::BLEND_DEFAULT)
{
    Kept_Entry e{false, 0, 0, kive::Render_Quad()};
    e.quad.blend = static_cast<kive::Render_Blend>(blend);
    // The corners run round the box from (x0, y0), which makes v[0] and v[2] opposite corners;
    // box_of relies on that.
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        e.quad.v[i].x = xs[i];
        e.quad.v[i].y = ys[i];
    }
    return e;
}

// Truncates two opposite corners to whole pixels, so it suits only upright quads such as those
// quad builds. It does not clip: the off-the-edge case hands over a box reaching 270 by 200 in a
// frame of 256 by 192.
Pixel_Box box_of(const kive::Render_Quad& q)
{
    return Pixel_Box{static_cast<int>(q.v[0].x), static_cast<int>(q.v[0].y),
                     static_cast<int>(q.v[2].x), static_cast<int>(q.v[2].y)};
}

// Right and bottom edges are outside, so a box from 10 to 20 covers pixel 19 but not 20.
bool covers(const std::vector<Pixel_Box>& boxes, int x, int y)
{
    for (const Pixel_Box& b : boxes)
        if (b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1)
            return true;
    return false;
}

// Wants one single box over the frame; several boxes that fill it together do not count.
bool whole(const std::vector<Pixel_Box>& boxes)
{
    return boxes.size() == 1 && boxes[0].x0 == 0 && boxes[0].y0 == 0 && boxes[0].x1 == width &&
           boxes[0].y1 == height;
}

TEST(Frame_Damage, WhatDiffersIsRedrawnAndNothingElse)
{
    const std::vector<Kept_Entry> base = {clear(), quad(0, 0, 256, 192), quad(10, 10, 20, 20),
                                          quad(200, 150, 210, 160), quad(100, 100, 110, 110)};
    struct Point {
        int x, y;
    };
    struct Case {
        const char* what;
        std::vector<Kept_Entry> now;
        std::vector<Point> redrawn;
        std::vector<Point> kept;
    };
    std::vector<Kept_Entry> moved = base;
    // The old box spans x 10 to 20 and the new one 12 to 22. The probe at 11 lies only in the old
    // place and the one at 21 only in the new, so both places must be redrawn.
    moved[2] = quad(12, 10, 22, 20);
    std::vector<Kept_Entry> inserted = base;
    // Inserting or removing an entry shifts the ones after it. A comparison index by index would
    // take the quad at (100, 100) for changed, yet its point (105, 105) is listed as kept.
    inserted.insert(inserted.begin() + 3, quad(150, 40, 160, 50));
    std::vector<Kept_Entry> removed = base;
    removed.erase(removed.begin() + 3);
    std::vector<Kept_Entry> new_texels = base;
    // The corners stay the same here, so the count of texture changes alone must mark the quad as
    // different.
    new_texels[4].texture_changes = 1;
    std::vector<Kept_Entry> two_apart = base;
    two_apart[2] = quad(10, 12, 20, 22);
    two_apart[4] = quad(100, 102, 110, 112);
    std::vector<Kept_Entry> off_the_edge = base;
    off_the_edge[3] = quad(250, 185, 270, 200);
    const Case cases[] = {
        {"the same frame", base, {}, {{15, 15}, {205, 155}, {50, 80}}},
        {"a quad moved partly off the frame", off_the_edge, {{205, 155}, {252, 187}}, {{15, 15}}},
        {"a quad moved", moved, {{11, 15}, {21, 15}}, {{205, 155}, {105, 105}, {150, 100}}},
        {"a quad inserted", inserted, {{155, 45}}, {{15, 15}, {205, 155}, {105, 105}}},
        {"a quad removed", removed, {{205, 155}}, {{15, 15}, {105, 105}}},
        {"new texels", new_texels, {{105, 105}}, {{15, 15}, {205, 155}}},
        {"two changes far apart", two_apart, {{15, 15}, {105, 105}}, {{205, 155}, {160, 40}}},
    };
    for (const Case& c : cases) {
        const std::vector<Pixel_Box> boxes = kive::changed_boxes(c.now, base, width, height, box_of);
        EXPECT_FALSE(whole(boxes)) << c.what;
        for (const Point& p : c.redrawn)
            EXPECT_TRUE(covers(boxes, p.x, p.y)) << c.what << " at " << p.x << "," << p.y;
        for (const Point& p : c.kept)
            EXPECT_FALSE(covers(boxes, p.x, p.y)) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST(Frame_Damage, WholeWhereAPartWouldNotDoAndAFewBoxesForManySmallChanges)
{
    const std::vector<Kept_Entry> base = {clear(), quad(10, 10, 20, 20), quad(30, 30, 40, 40)};
    std::vector<Kept_Entry> no_clear(base.begin() + 1, base.end());
    std::vector<Kept_Entry> other_clear = base;
    other_clear[0] = clear(0xFF102030u);
    std::vector<Kept_Entry> unknown_blend = base;
    unknown_blend[2].quad.blend = static_cast<kive::Render_Blend>(7);
    std::vector<Kept_Entry> large = base;
    // This quad takes 150 * 120 = 18000 of the 49152 pixels, about 37 percent.
    large[1] = quad(0, 0, 150, 120);
    std::vector<Kept_Entry> scattered = {clear()};
    std::vector<Kept_Entry> scattered_before = {clear()};
    // Forty quads of 4 by 4 pixels in eight columns and five rows, each one pixel further right
    // than before. Only about 800 pixels are touched, but they are spread over the frame.
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i % 8 * 32), y = static_cast<float>(i / 8 * 38);
        scattered.push_back(quad(x + 2, y + 2, x + 6, y + 6));
        scattered_before.push_back(quad(x + 1, y + 2, x + 5, y + 6));
    }
    struct Case {
        const char* what;
        std::vector<Kept_Entry> now;
        const std::vector<Kept_Entry>& last;
    };
    const Case cases[] = {
        {"no clear first", no_clear, base},
        {"another clear", other_clear, base},
        {"a blend mode that draws with the one before", unknown_blend, base},
        {"a quarter of the frame or more", large, base},
        {"changes everywhere", scattered, scattered_before},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(whole(kive::changed_boxes(c.now, c.last, width, height, box_of))) << c.what;
    // Many small changes over a small part of a larger frame come in a few
    // boxes that cover every one of them.
    std::vector<Kept_Entry> few = {clear()};
    std::vector<Kept_Entry> few_before = {clear()};
    for (int i = 0; i < 16; ++i) {
        // Two rows of eight in a frame of 512 by 384. Even one box round them all would take about
        // 16 percent of it, below the quarter that calls for a whole redraw.
        const float x = static_cast<float>(i % 8 * 64), y = static_cast<float>(i / 8 * 64);
        few.push_back(quad(x + 2, y + 2, x + 6, y + 6));
        few_before.push_back(quad(x + 1, y + 2, x + 5, y + 6));
    }
    const std::vector<Pixel_Box> boxes =
        kive::changed_boxes(few, few_before, 2 * width, 2 * height, box_of);
    ASSERT_FALSE(boxes.empty());
    EXPECT_FALSE(boxes.size() == 1 && boxes[0].x1 == 2 * width && boxes[0].y1 == 2 * height);
    // Sixteen quads moved, so a limit of twelve means that some of their boxes must be joined.
    EXPECT_LE(boxes.size(), 12u);
    // Each quad moved from x + 1 to x + 2, so its left edge minus one is the column that only the
    // last frame's quad covered.
    for (std::size_t i = 1; i < few.size(); ++i)
        EXPECT_TRUE(covers(boxes, static_cast<int>(few[i].quad.v[0].x) - 1,
                           static_cast<int>(few[i].quad.v[0].y)));
}

} // namespace

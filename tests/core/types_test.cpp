// Value types: colour packing and text, rectangle edges, vector arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KiveTypes.h"

using namespace kive;

namespace {

// A failure in here is reported at the helper's own line, which is why the table tests add a
// SCOPED_TRACE naming the case.
void expect_color(const Color& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.red(), r);
    EXPECT_EQ(c.green(), g);
    EXPECT_EQ(c.blue(), b);
    EXPECT_EQ(c.alpha(), a);
}

// Takes the four edges, not a position and size: a rectangle at (1, 2) sized 3 by 4 is expected as
// 1, 2, 4, 6.
void expect_rect(const Rect& r, float l, float t, float rt, float b)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

} // namespace

// The packed form holds alpha, red, green and blue from the high byte down, so 0x80123456 has
// alpha 0x80 and red 0x12. Only the constructor with a lone packed value reads alpha 0 as opaque;
// an alpha given separately is taken as it is.
TEST(Color, PackedFormAndAlphaRules)
{
    struct Case {
        Color color;
        int r, g, b, a;
    } cases[] = {
        {Color(), 255, 255, 255, 255},
        {Color(0x00FF0000u), 255, 0, 0, 255},       // alpha 0 in the packed form means opaque
        {Color(0xFFFF0000u), 255, 0, 0, 255},
        {Color(0x80123456u), 0x12, 0x34, 0x56, 0x80},
        {Color(0x00FF0000u, 0), 255, 0, 0, 0},      // explicit alpha 0 stays transparent
        {Color(0xAB00FF00u, 7), 0, 255, 0, 7},      // the high byte is ignored
        {Color(1, 2, 3), 1, 2, 3, 255},
        {Color(1, 2, 3, 4), 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color.toint());
        expect_color(c.color, c.r, c.g, c.b, c.a);
    }
}

// The constructor takes alpha last, but the packed value carries it in the top byte: (0x12, 0x34,
// 0x56, 0x78) gives 0x78123456. In the spill case 256 shifted left by 16 is 0x01000000, which is
// bit 24, the lowest bit of alpha.
TEST(Color, ToIntPacksWithoutMasking)
{
    EXPECT_EQ(Color().toint(), 0xFFFFFFFFu);
    EXPECT_EQ(Color(0x12, 0x34, 0x56, 0x78).toint(), 0x78123456u);
    // Components are not clamped or masked: 256 red spills into alpha.
    EXPECT_EQ(Color(256, 0, 0, 0).toint(), 0x01000000u);
}

// What follows the first character is read as one hex number and treated like a packed colour.
// "#FF0000" becomes 0x00FF0000, whose alpha of 0 then counts as opaque; "#80FF0000" keeps its
// 0x80, or 128.
TEST(Color, TextDropsFirstCharacterAndReadsHex)
{
    struct Case {
        const char* text;
        int r, g, b, a;
    } cases[] = {
        {"#80FF0000", 255, 0, 0, 128},
        {"#FF0000", 255, 0, 0, 255},   // six digits: alpha 0, read as opaque
        {"#FFFFFFFF", 255, 255, 255, 255},
        {"x80FF0000", 255, 0, 0, 128}, // any first character is dropped
        {"#ff00ff00", 0, 255, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expect_color(color_from_text(c.text), c.r, c.g, c.b, c.a);
    }
}

// Indexes 0 to 3 are red, green, blue and alpha. Reading any other index tried here through a
// const colour gives 0, and writing to one must leave all four components as they were.
TEST(Color, IndexOperators)
{
    Color c(10, 20, 30, 40);
    // A const view of the same object, so that reads pick the const operator while writes through
    // c pick the other one.
    const Color& cc = c;
    EXPECT_EQ(cc[0], 10);
    EXPECT_EQ(cc[1], 20);
    EXPECT_EQ(cc[2], 30);
    EXPECT_EQ(cc[3], 40);
    EXPECT_EQ(cc[4], 0);
    EXPECT_EQ(cc[-1], 0);
    c[2] = 99;
    c[7] = 55; // lands in scratch space
    expect_color(c, 10, 20, 99, 40);
    EXPECT_EQ(cc[7], 0);
}

TEST(Color_Rect, SetColorAndAlpha)
{
    Color_Rect rect(Color(1, 2, 3, 4), Color(5, 6, 7, 8), Color(9, 10, 11, 12), Color(13, 14, 15, 16));
    // Changes alpha alone: the corners keep their own red, green and blue.
    rect.set_alpha(100);
    expect_color(rect.bottom_left, 1, 2, 3, 100);
    expect_color(rect.top_right, 13, 14, 15, 100);
    // Replaces all four components in every corner, so the alpha of 100 set above gives way to 50.
    rect.set_color(Color(0x00FF00u, 50));
    for (const Color* c : {&rect.bottom_left, &rect.bottom_right, &rect.top_left, &rect.top_right})
        expect_color(*c, 0, 255, 0, 50);
    expect_color(Color_Rect().top_left, 255, 255, 255, 255);
}

// Left and top edges belong to the rectangle, right and bottom do not. Two rectangles that share
// an edge therefore never both contain a point on it.
TEST(Rect, PointInsideExcludesRightAndBottomEdges)
{
    const Rect r(0, 0, 10, 10);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0, 0}, true},     {{10, 5}, false}, {{5, 10}, false}, {{9.99f, 9.99f}, true},
        {{-0.01f, 5}, false}, {{5, -0.01f}, false}, {{10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(r.pt_in_rect(c.p), c.inside);
    }
}

// The overlap runs from the larger left and top to the smaller right and bottom: for (5, 5, 20,
// 20) that is (5, 5, 10, 10). Where nothing overlaps, all four edges are zero. A touching edge
// counts as no overlap, so (10, 0, 20, 10) does not give the thin strip (10, 0, 10, 10).
TEST(Rect, IntersectionOverlapOrZero)
{
    const Rect r(0, 0, 10, 10);
    struct Case {
        Rect other;
        Rect expected;
    } cases[] = {
        {Rect(10, 0, 20, 10), Rect(0, 0, 0, 0)},  // touching right edge
        {Rect(0, 10, 10, 20), Rect(0, 0, 0, 0)},  // touching bottom edge
        {Rect(5, 5, 20, 20), Rect(5, 5, 10, 10)},
        {Rect(-5, -5, 5, 5), Rect(0, 0, 5, 5)},
        {Rect(2, 3, 4, 5), Rect(2, 3, 4, 5)},     // contained
        {Rect(20, 20, 30, 30), Rect(0, 0, 0, 0)}, // apart
    };
    for (const Case& c : cases) {
        const Rect got = r.intersection_rect(c.other);
        SCOPED_TRACE(testing::Message() << c.other.left << "," << c.other.top);
        expect_rect(got, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

// A rectangle with one zero side is not empty, so callers cannot take a false result to mean that
// it has an area. The position plays no part: (3, 3, 3, 3) is empty.
TEST(Rect, EmptyOnlyWhenBothSidesZero)
{
    EXPECT_FALSE(Rect(0, 0, 0, 5).is_empty());
    EXPECT_FALSE(Rect(0, 0, 5, 0).is_empty());
    EXPECT_TRUE(Rect(3, 3, 3, 3).is_empty());
    EXPECT_TRUE(Rect().is_empty());
}

// Each step works on the result of the one before, so a changed or moved step shifts the numbers
// expected after it.
TEST(Rect, SizeAndPositionEdits)
{
    Rect r(Point(1, 2), Size(3, 4));
    expect_rect(r, 1, 2, 4, 6);
    r.set_position(Point(10, 20)); // keeps the size
    expect_rect(r, 10, 20, 13, 24);
    // Keeps left and top and moves the other two edges: 10 + 5 = 15 and 20 + 6 = 26.
    r.set_size(Size(5, 6));
    expect_rect(r, 10, 20, 15, 26);
    // An offset moves all four edges and so keeps the size, here one to the right and one up.
    r.offset_rect(Size(1, -1));
    expect_rect(r, 11, 19, 16, 25);
    r.offset_rect(-11, -19);
    expect_rect(r, 0, 0, 5, 6);
    EXPECT_FLOAT_EQ(r.get_size().width, 5);
    EXPECT_FLOAT_EQ(r.get_position().y, 0);
    EXPECT_TRUE(r == Rect(0, 0, 5, 6));
    EXPECT_TRUE(r != Rect(0, 0, 5, 6.5f));
}

TEST(Vector, LengthNormalAndProducts)
{
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).get_length(), 5.0f);
    // A zero vector has no direction; its normal stays zero instead of becoming NaN from a
    // division by its length.
    const Vector3 zero = Vector3().normal();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    const Vector2 z2 = Vector2().normal();
    EXPECT_EQ(z2.x, 0.0f);
    EXPECT_EQ(z2.y, 0.0f);
    const Vector2 n = Vector2(3, 4).normal();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    // 1 * 4 + 2 * 5 + 3 * 6 = 32.
    EXPECT_FLOAT_EQ(Vector3(1, 2, 3).dot_product(Vector3(4, 5, 6)), 32.0f);

    Vector3 c;
    // The result is stored in the vector the method is called on. Swapping the operands flips the
    // sign, as the second call shows.
    c.cross_product(Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_FLOAT_EQ(c.z, 1.0f);
    c.cross_product(Vector3(0, 1, 0), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(c.z, -1.0f);

    Vector3 normal;
    // Takes three points and stores the unit normal of their plane. The edges (2, 0, 0) and (0, 3,
    // 0) have the cross product (0, 0, 6), which scales to a z of 1.
    normal.normalize(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 3, 0));
    EXPECT_FLOAT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
}

// A scalar applies to both components: (2, 8) becomes (3, 9), then (6, 18), then (5, 17).
TEST(Vector, ArithmeticComponentwiseAndUncheckedDivision)
{
    Vector2 v(2, 8);
    v += Vector2(1, 1);
    v *= 2.0f;
    v -= 1.0f;
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_FLOAT_EQ(v.y, 17.0f);
    const Vector2 q = Vector2(6, 8) / Vector2(2, 4);
    EXPECT_FLOAT_EQ(q.x, 3.0f);
    EXPECT_FLOAT_EQ(q.y, 2.0f);
    // Dividing by zero is neither caught nor replaced, so callers get infinities with the sign of
    // the component, and NaN for a zero one.
    const Vector3 inf = Vector3(1, -1, 0) / 0.0f;
    EXPECT_TRUE(std::isinf(inf.x) && inf.x > 0);
    EXPECT_TRUE(std::isinf(inf.y) && inf.y < 0);
    EXPECT_TRUE(std::isnan(inf.z)); // 0 * inf
}

// The rain and snow particle rules, frame by frame in whole pixels: drift in
// the wind and the wrap at the field's edges, the depth at which a drop
// starts again, the minimum fall of a slow flake, the sway and its turn, and
// the scatter of start().
#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"
#include "alloc_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

Rain_Drop drop_at(int x, int y, int column)
{
    Rain_Drop d;
    d.x = x;
    d.y = y;
    d.column = column;
    d.speed = column;
    d.blink_period = 1000;
    return d;
}

Snow_Flake flake_at(int x, int y, int column, int limit, int step)
{
    Snow_Flake f;
    f.x = x;
    f.y = y;
    f.column = column;
    f.sway_limit = limit;
    f.sway_step = step;
    f.blink_period = 1000;
    return f;
}

TEST(Rain, CalmWindNeverMovesADropSideways)
{
    // Column 19 falls to 704 before it starts again: several frames of fall.
    Rain_Drop d = drop_at(500, 0, 19);
    for (int frame = 0; frame < 20; ++frame) {
        Rain_Layer::step(d, 10);
        ASSERT_EQ(d.x, 500) << "frame " << frame;
    }
    EXPECT_GT(d.y, 0);
}

TEST(Rain, DropsFallFasterEveryFrame)
{
    Rain_Drop d = drop_at(100, 0, 19);
    Rain_Layer::step(d, 10);
    EXPECT_EQ(d.y, 19);
    EXPECT_EQ(d.speed, 20);
    Rain_Layer::step(d, 10);
    EXPECT_EQ(d.y, 39);
    EXPECT_EQ(d.speed, 21);
}

TEST(Rain, WindDriftsAndWrapsAtTheEdges)
{
    struct Case {
        int wind;
        int x;
        int expected;
    } cases[] = {
        {19, 100, 109},  // nine pixels right per frame
        {19, 1015, 1024}, // at the edge, not beyond it
        {19, 1016, 0},    // beyond 1024 wraps to the left edge
        {1, 9, 0},
        {1, 8, 1024},     // beyond the left edge wraps to the right
        {15, 0, 5},
    };
    for (const Case& c : cases) {
        Rain_Drop d = drop_at(c.x, 0, 19);
        Rain_Layer::step(d, c.wind);
        EXPECT_EQ(d.x, c.expected) << "wind " << c.wind << " from x " << c.x;
    }
}

TEST(Rain, ColumnTenStartsAgainOnceBelowForty)
{
    Rain_Drop d = drop_at(300, 30, 10);
    d.speed = 10;
    Rain_Layer::step(d, 10); // y 40: not yet beyond the depth
    EXPECT_EQ(d.y, 40);
    EXPECT_EQ(d.speed, 11);
    Rain_Layer::step(d, 10); // y 51 > 40: back to the top at its column's speed
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.speed, 10);
    EXPECT_GE(d.x, 0);
    EXPECT_LT(d.x, 1024);
}

TEST(Rain, DepthGrowsWithTheColumn)
{
    // (column - 10) * 738 / 10 + 40: 13 -> 261, 19 -> 704.
    Rain_Drop d = drop_at(0, 261 - 13, 13);
    Rain_Layer::step(d, 10);
    EXPECT_EQ(d.y, 261);
    d = drop_at(0, 262 - 13, 13);
    Rain_Layer::step(d, 10);
    EXPECT_EQ(d.y, 0);
}

TEST(Rain, BlinkTogglesAfterItsPeriod)
{
    Rain_Drop d = drop_at(0, 0, 19);
    d.blink_period = 2;
    Rain_Layer::step(d, 10);
    Rain_Layer::step(d, 10);
    EXPECT_TRUE(d.visible);
    Rain_Layer::step(d, 10);
    EXPECT_FALSE(d.visible);
    EXPECT_EQ(d.blink_counter, 0);
}

TEST(Rain, DropsLeanWithTheWind)
{
    struct Case {
        int wind;
        float rotation;
    } cases[] = {{0, -0.5f}, {4, -0.5f}, {5, -0.2f}, {9, -0.2f}, {10, 0.0f},
                 {11, 0.2f}, {14, 0.2f}, {15, 0.5f}, {19, 0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Rain_Layer::rotation_for_wind(c.wind), c.rotation) << "wind " << c.wind;
}

TEST(Rain, StartScattersEveryDropInItsRanges)
{
    std::srand(7);
    Rain_Layer rain;
    EXPECT_FALSE(rain.is_running());
    rain.start(17);
    EXPECT_TRUE(rain.is_running());
    EXPECT_EQ(rain.wind(), 17);
    for (int i = 0; i < Rain_Layer::drop_count; ++i) {
        const Rain_Drop& d = rain.drop(i);
        ASSERT_GE(d.x, 0);
        ASSERT_LT(d.x, 1024);
        ASSERT_GE(d.y, 0);
        ASSERT_LT(d.y, 738);
        ASSERT_GE(d.column, 10);
        ASSERT_LE(d.column, 19);
        ASSERT_EQ(d.speed, d.column);
        ASSERT_GE(d.blink_period, 0);
        ASSERT_LT(d.blink_period, 100);
        ASSERT_EQ(d.blink_counter, 0);
        ASSERT_TRUE(d.visible);
    }
}

TEST(Rain, StoppedRainStandsStill)
{
    Rain_Layer rain;
    rain.start(19);
    const Rain_Drop before = rain.drop(0);
    rain.update(0.0f, 0.025f);
    EXPECT_NE(rain.drop(0).blink_counter, before.blink_counter);
    rain.stop();
    const Rain_Drop stopped = rain.drop(0);
    rain.update(0.025f, 0.025f);
    EXPECT_EQ(rain.drop(0).x, stopped.x);
    EXPECT_EQ(rain.drop(0).y, stopped.y);
    EXPECT_EQ(rain.drop(0).blink_counter, stopped.blink_counter);
}

TEST(Weather, FramesAllocateNothing)
{
    if (!allocation_counting())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    Rain_Layer rain;
    Snow_Layer snow;
    rain.start(19);
    snow.start(3);
    const long before = allocation_count();
    for (int frame = 0; frame < 200; ++frame) {
        rain.update(frame * 0.025f, 0.025f);
        snow.update(frame * 0.025f, 0.025f);
    }
    EXPECT_EQ(allocation_count(), before);
}

TEST(Snow, SlowFlakesStillFallOnePixelPerFrame)
{
    // Columns 0 to 2 add nothing from their column, and sway 0 nothing from
    // the sway: the one-pixel minimum keeps them falling.
    for (int column = 0; column <= 2; ++column) {
        Snow_Flake f = flake_at(500, 3, column, 40, 1);
        Snow_Layer::step(f, 10);
        EXPECT_EQ(f.y, 4) << "column " << column;
    }
}

TEST(Snow, FallFollowsColumnAndSway)
{
    struct Case {
        int column;
        int sway;
        int limit;
        int wind;
        int fall;
    } cases[] = {
        {9, 0, 50, 10, 3},   // (9 / 3) * 50 / 50
        {9, 25, 50, 10, 2},  // 2 * 25 / 50 + 3 * 25 / 50 = 1 + 1
        {6, -40, 40, 10, 2}, // the ends of the sway: 2 * 40 / 40 + 0
        {9, 0, 50, 3, 4},    // a strong wind from the left adds one
        {9, 0, 50, 16, 4},   // and from the right
        {9, 0, 50, 15, 3},
    };
    for (const Case& c : cases) {
        Snow_Flake f = flake_at(500, 0, c.column, c.limit, 1);
        f.sway = c.sway;
        Snow_Layer::step(f, c.wind);
        EXPECT_EQ(f.y, c.fall) << "column " << c.column << " sway " << c.sway << " wind " << c.wind;
    }
}

TEST(Snow, SwayMovesSidewaysAndTurnsBeyondItsLimit)
{
    Snow_Flake f = flake_at(500, 0, 9, 40, 2);
    Snow_Layer::step(f, 10);
    EXPECT_EQ(f.x, 502); // step - |0| * step / limit
    EXPECT_EQ(f.sway, 2);
    EXPECT_EQ(f.sway_step, 2);

    f.sway = 39;
    f.x = 500;
    Snow_Layer::step(f, 10);
    EXPECT_EQ(f.x, 501); // 2 - 39 * 2 / 40 = 2 - 1
    EXPECT_EQ(f.sway, 41);
    EXPECT_EQ(f.sway_step, -2); // turned

    f.x = 500;
    f.sway = -10;
    f.sway_step = -2;
    Snow_Layer::step(f, 13);
    EXPECT_EQ(f.x, 501); // -2 - (10 * -2) / 40, which truncates to 0, then the wind's +3
    EXPECT_EQ(f.sway, -12);
}

TEST(Snow, AFlakeThatWouldStandStillJitters)
{
    // Step 1 against a wind of 9 cancels out: a random pixel of -1, 0 or 1.
    Snow_Flake f = flake_at(500, 0, 9, 40, 1);
    Snow_Layer::step(f, 9);
    EXPECT_GE(f.x, 499);
    EXPECT_LE(f.x, 501);
}

TEST(Snow, FlakesStartAgainBelowTheirColumnsDepth)
{
    // column * 738 / 10 + 10: column 0 only 10 pixels, column 5 379.
    Snow_Flake f = flake_at(500, 10, 0, 40, 1);
    Snow_Layer::step(f, 10);
    EXPECT_EQ(f.y, 0);
    EXPECT_GE(f.x, 0);
    EXPECT_LT(f.x, 1024);

    f = flake_at(500, 378, 5, 40, 1);
    Snow_Layer::step(f, 10); // 378 + 1 = 379: at the depth, not beyond
    EXPECT_EQ(f.y, 379);
}

TEST(Snow, WindWrapsFlakesAtTheEdges)
{
    Snow_Flake f = flake_at(1020, 0, 9, 40, 1);
    Snow_Layer::step(f, 19); // +1 +9
    EXPECT_EQ(f.x, 0);
    f = flake_at(3, 0, 9, 40, 1);
    Snow_Layer::step(f, 1); // +1 -9
    EXPECT_EQ(f.x, 1024);
}

TEST(Snow, StartScattersEveryFlakeInItsRanges)
{
    std::srand(11);
    Snow_Layer snow;
    snow.start(12);
    EXPECT_TRUE(snow.is_running());
    EXPECT_EQ(snow.wind(), 12);
    for (int i = 0; i < Snow_Layer::flake_count; ++i) {
        const Snow_Flake& f = snow.flake(i);
        ASSERT_GE(f.x, 0);
        ASSERT_LT(f.x, 1024);
        ASSERT_GE(f.y, 0);
        ASSERT_LT(f.y, 738);
        ASSERT_GE(f.column, 0);
        ASSERT_LE(f.column, 9);
        ASSERT_TRUE(f.row == 0 || f.row == 1);
        ASSERT_GE(f.sway_limit, 40);
        ASSERT_LE(f.sway_limit, 99);
        ASSERT_TRUE(f.sway_step == 1 || f.sway_step == 2);
        ASSERT_EQ(f.sway, 0);
        ASSERT_GE(f.blink_period, 100);
        ASSERT_LE(f.blink_period, 199);
        ASSERT_TRUE(f.visible);
    }
    snow.stop();
    EXPECT_FALSE(snow.is_running());
}

TEST(Snow, ALimitOfZeroDoesNotDivideByZero)
{
    Snow_Flake f = flake_at(500, 0, 9, 0, 1);
    Snow_Layer::step(f, 10);
    EXPECT_GT(f.y, 0);
}

} // namespace

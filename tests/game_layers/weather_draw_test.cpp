// The weathers on the game's real weather sheet: one quad per visible
// particle through the one reused sprite, the particle's cell of the sheet,
// nothing drawn while stopped or after clean-up.
#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"
#include "alloc_counter.h"
#include "game_data.h"

#include "KiveSprite.h"
#include "RenderModules/KiveRenderSystemGl.h"

namespace {

// Draws rain and snow layers on their own, without a scene, and counts the quads each draw adds. A
// layer draws its particles in index order through one sprite, so after a draw that sprite still
// holds the state of the last visible particle, and the tests read cell, tilt and position from
// it.
class Weather_Draw : public Game_Data {
protected:
    template <class Layer_Type>
    unsigned quads_of(Layer_Type& layer)
    {
        EXPECT_TRUE(render()->begin_scene());
        // The counter may already hold quads from earlier drawing, so the difference is what
        // counts.
        const unsigned before = render()->frame_stats().quads;
        layer.draw();
        const unsigned drawn = render()->frame_stats().quads - before;
        render()->end_scene();
        return drawn;
    }
};

TEST_F(Weather_Draw, RainDrawsEveryVisibleDropThroughOneSprite)
{
    Rain_Layer rain;
    ASSERT_TRUE(rain.initialise());
    kive::Sprite* sprite = rain.drop_sprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(quads_of(rain), 0u); // stopped

    rain.start(19);
    // Hides the even indexes. With an even drop_count that is half of them, and the last drop, at
    // an odd index, stays visible for the checks on the sprite below.
    for (int i = 0; i < Rain_Layer::drop_count; i += 2)
        rain.drop(i).visible = false;
    EXPECT_EQ(quads_of(rain), static_cast<unsigned>(Rain_Layer::drop_count / 2));
    EXPECT_EQ(rain.drop_sprite(), sprite);
    EXPECT_EQ(rain.get_child_count(), 0);

    // The last drop drawn: its cell in the third row, tilted by the wind.
    const Rain_Drop& last = rain.drop(Rain_Layer::drop_count - 1);
    EXPECT_NE(sprite->get_texture(), nullptr);
    // Columns run from 10 to 19 and cells are 10 wide, so column 19 is read from x 90.
    EXPECT_FLOAT_EQ(sprite->get_texture_pos().x, (last.column - 10) * 10.0f);
    EXPECT_FLOAT_EQ(sprite->get_texture_pos().y, 20);
    EXPECT_FLOAT_EQ(sprite->get_size().width, 10);
    EXPECT_FLOAT_EQ(sprite->get_scale().width, 1.8f);
    EXPECT_FLOAT_EQ(sprite->get_rotation(), 0.5f);
    EXPECT_FLOAT_EQ(sprite->get_position().x, static_cast<float>(last.x));
    // The height is turned over on drawing: a drop with y 38 is placed at 700.
    EXPECT_FLOAT_EQ(sprite->get_position().y, 738.0f - last.y);

    rain.stop();
    EXPECT_EQ(quads_of(rain), 0u);
    // Started again first, so that the zero below comes from cleanup() and not from the stop()
    // above.
    rain.start(10);
    rain.cleanup();
    EXPECT_EQ(rain.drop_sprite(), nullptr);
    EXPECT_EQ(quads_of(rain), 0u);
}

TEST_F(Weather_Draw, SnowDrawsEveryVisibleFlakeFromItsRow)
{
    Snow_Layer snow;
    ASSERT_TRUE(snow.initialise());
    snow.start(10);
    snow.flake(0).visible = false;
    // The last flake gets a known cell, row 1 and column 7, so the sprite must end at 7 * 10 = 70
    // and 1 * 10 = 10.
    Snow_Flake& last = snow.flake(Snow_Layer::flake_count - 1);
    last.row = 1;
    last.column = 7;
    EXPECT_EQ(quads_of(snow), static_cast<unsigned>(Snow_Layer::flake_count - 1));
    kive::Sprite* sprite = snow.flake_sprite();
    EXPECT_FLOAT_EQ(sprite->get_texture_pos().x, 70);
    EXPECT_FLOAT_EQ(sprite->get_texture_pos().y, 10);
    EXPECT_FLOAT_EQ(sprite->get_rotation(), 0.0f);

    // A stretch of frames moves the flakes and still draws them all.
    for (int frame = 0; frame < 50; ++frame)
        snow.update(frame * 0.025f, 0.025f);
    // Updates can toggle a flake's blink, so the expected number is counted afresh.
    unsigned visible = 0;
    for (int i = 0; i < Snow_Layer::flake_count; ++i)
        visible += snow.flake(i).visible ? 1u : 0u;
    EXPECT_EQ(quads_of(snow), visible);
    snow.cleanup();
}

TEST_F(Weather_Draw, DrawingAFrameAllocatesNothing)
{
    if (!allocation_counting())
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    Rain_Layer rain;
    Snow_Layer snow;
    ASSERT_TRUE(rain.initialise());
    ASSERT_TRUE(snow.initialise());
    rain.start(3);
    snow.start(16);
    quads_of(rain); // the render system's batch grows to its size once
    quads_of(snow);
    long during = 0;
    for (int frame = 0; frame < 5; ++frame) {
        rain.update(frame * 0.025f, 0.025f);
        snow.update(frame * 0.025f, 0.025f);
        ASSERT_TRUE(render()->begin_scene());
        // Only the two draw calls lie between the readings; the updates and the begin and end of
        // the scene are left out of the sum.
        const long before = allocation_count();
        rain.draw();
        snow.draw();
        during += allocation_count() - before;
        render()->end_scene();
    }
    EXPECT_EQ(during, 0);
    rain.cleanup();
    snow.cleanup();
}

} // namespace

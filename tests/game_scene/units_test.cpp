// The game's random generator and the source-rectangle action on their own.
#include "scene/Action_Move_Src.h"
#include "core/Game_Random.h"

#include "KiveNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The generator's own arithmetic, written out independently.
float expected_next(std::uint32_t& state, float low, float high)
{
    // The product is formed in 64 bits and the cast keeps its low 32, so the sequence runs modulo
    // 2^32.
    state = static_cast<std::uint32_t>(static_cast<std::uint64_t>(state) * 214013u + 2531011u);
    const double r = static_cast<double>(state >> 16);
    // 65535 * 65537 is 2^32 - 1, so the fraction stays just under 1. From state 0 the next state
    // is 2531011, r is 38, and the range 0 to 3 gives about 0.00174.
    return static_cast<float>(low + r * 65537.0 / 4294967296.0 * (high - low));
}

TEST(Game_Random, FollowsItsLinearCongruentialSequence)
{
    // Starting from the generator's present state, the test needs no seed and does not depend on
    // earlier draws.
    std::uint32_t state = random_state();
    for (int i = 0; i < 1000; ++i) {
        const float want = expected_next(state, 0.0f, 3.0f);
        const float got = random_range(0.0f, 3.0f);
        ASSERT_FLOAT_EQ(got, want) << i;
        ASSERT_GE(got, 0.0f);
        ASSERT_LT(got, 3.0f);
    }
    // An exact integer comparison, where the floats above are allowed a small tolerance.
    EXPECT_EQ(random_state(), state);
}

TEST(Action_Move_Src, MovesTheBottomEdgeAndKeepsTheSizeWithIt)
{
    kive::Node node;
    node.set_src_rect(kive::Rect(0.0f, 0.0f, 100.0f, 20.0f));
    Action_Move_Src action(0.4f, 116.0f);
    action.start_with_target(&node);
    struct Case {
        float t;
        float bottom;
    };
    // The bottom goes from the node's own 20 to 116, so halfway is 20 + 0.5 * 96 = 68.
    for (const Case c : {Case{0.0f, 20.0f}, Case{0.5f, 68.0f}, Case{1.0f, 116.0f}}) {
        action.update(c.t);
        EXPECT_FLOAT_EQ(node.get_src_rect().bottom, c.bottom) << c.t;
        EXPECT_FLOAT_EQ(node.get_src_rect().top, 0.0f);
        EXPECT_FLOAT_EQ(node.get_size().height, c.bottom);
        EXPECT_FLOAT_EQ(node.get_size().width, 100.0f);
    }

    // Starts from the bottom of 116 left by the first action; ending at the top edge, 0, leaves no
    // height.
    Action_Move_Src sink(0.33f, 0.0f);
    sink.start_with_target(&node);
    sink.update(1.0f);
    EXPECT_FLOAT_EQ(node.get_size().height, 0.0f);
}

} // namespace

// What the player sees of a mole: nothing before it rises, its upper rows
// above the hole's edge while it comes up, the whole mole once it is up.
// The main scene is drawn for real and read back from the back buffer.
#include "scene_fixture.h"

#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"

#include "KiveRoot.h"
#include "KiveSprite.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <cstdint>
#include <cstdlib>

namespace scene_test {
namespace {

class Picture : public Scene_Test {
protected:
    void SetUp() override
    {
        Scene_Test::SetUp();
        // No particles: only the mole may change between two pictures.
        scene().rain_layer()->stop();
        scene().snow_layer()->stop();
    }

    // The scene drawn into the back buffer, rows top down.
    std::vector<std::uint32_t> picture()
    {
        auto* gl = dynamic_cast<kive::Render_System_Gl*>(kive::Root::singleton()->render_system());
        EXPECT_NE(gl, nullptr);
        if (!gl || !gl->begin_scene())
            return {};
        gl->clear(0);
        scene().draw();
        std::vector<std::uint32_t> pixels = gl->read_pixels(0, 0, 1024, 768);
        gl->end_scene();
        return pixels;
    }

    // Pixels that differ between two pictures inside a band of scene rows
    // [bottom, top) and columns [left, right).
    static int changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, float left,
                       float right, float bottom, float top)
    {
        int count = 0;
        for (int y = static_cast<int>(bottom); y < static_cast<int>(top); ++y) {
            const int row = 767 - y;  // scene y up, window rows down
            for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x)
                if (a[static_cast<std::size_t>(row) * 1024 + x] != b[static_cast<std::size_t>(row) * 1024 + x])
                    ++count;
        }
        return count;
    }
};

TEST_F(Picture, TheMoleComesUpOutOfItsHole)
{
    const int hole = 4;
    const kive::Point foot = mole_foot(hole);
    const float left = foot.x - 30.0f;
    const float right = foot.x + 30.0f;
    const std::vector<std::uint32_t> empty = picture();
    ASSERT_EQ(empty.size(), 1024u * 768u);

    ASSERT_TRUE(mole_up(OWN_CHAIR, hole, 0));
    scene().hole(hole).front()->set_visible(false);  // the edge would change the picture by itself
    EXPECT_EQ(changed(empty, picture(), left, right, foot.y, foot.y + 116.0f), 0)
        << "nothing shows before the rise";

    rise(hole, 50.0f);
    scene().hole(hole).mole()->remove_all_action();
    const std::vector<std::uint32_t> half = picture();
    const float shown = scene().hole(hole).current_height();
    EXPECT_GT(changed(empty, half, left, right, foot.y + 5.0f, foot.y + shown - 5.0f), 0)
        << "the upper rows show above the foot";
    EXPECT_EQ(changed(empty, half, left, right, foot.y + shown + 2.0f, foot.y + 116.0f), 0)
        << "nothing above the part that has risen";
    EXPECT_EQ(changed(empty, half, left, right, foot.y - 40.0f, foot.y - 2.0f), 0) << "nothing under the foot";

    ASSERT_TRUE(mole_up(OWN_CHAIR, hole, 0));
    scene().hole(hole).front()->set_visible(false);
    rise(hole);
    EXPECT_GT(changed(empty, picture(), left, right, foot.y + shown + 2.0f, foot.y + 110.0f), 0)
        << "the whole mole once it is up";
}

} // namespace
} // namespace scene_test

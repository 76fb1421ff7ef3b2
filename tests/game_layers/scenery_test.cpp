// The scenery wipe on the game's real pictures: the new act's picture right
// of the cloud's line, the whole width once the cloud has crossed, the end of
// the wipe (weather rolled, message 202 sent once), and set_act cutting a
// wipe short. Also the cloud and star layers' set-up and clean-up.
#include "layers/Cloud_Layer.h"
#include "layers/Scene_Back_Layer.h"
#include "layers/Star_Layer.h"
#include "game_data.h"

#include "KiveScene.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <cstdint>
#include <vector>

namespace {

// Runs a real Scene_Back_Layer and Cloud_Layer as children of one scene and checks the act change
// between them. Each test starts on act 0; change_act() starts a wipe, run_for() moves scene time
// on, and drawing the back layer places the front picture by where the cloud sprite stands. A test
// can therefore move the cloud by hand and draw without running the scene further. The end of a
// wipe is seen through two recorders: rolls_, raised by the weather callback, and the messages
// kept by kernel_.
class Scenery : public Game_Data {
protected:
    void SetUp() override
    {
        Game_Data::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the layers would be set up on a game that did not start.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(back_.initialise());
        ASSERT_TRUE(cloud_.initialise());
        scene_.insert_child(&back_, -1);
        scene_.insert_child(&cloud_, -1);
        // The kernel and the roller go in before the first act, so a message or a roll caused by
        // set_act() would be counted too.
        back_.set_client_kernel(&kernel_);
        back_.set_weather_roller([this] { ++rolls_; });
        back_.set_act(0);
    }

    void TearDown() override
    {
        // The layers are members of the fixture, so they are detached while both they and the
        // scene are alive. In CleanupDuringAWipe the cleanup() of back_ below is the second one,
        // so it must bear being called twice.
        scene_.remove_all_children();
        cloud_.cleanup();
        back_.cleanup();
        Game_Data::TearDown();
    }

    // Null if the manager gives null or a resource of another type; shows() turns that into false.
    static kive::Sprite_Resource* picture(int act)
    {
        return dynamic_cast<kive::Sprite_Resource*>(
            kive::Sprite_Resource_Manager::singleton()->get_resource("SceneBack_" + std::to_string(act)));
    }

    // Compares the texture and the corner within it, not the size or the source rectangle, so it
    // also holds for a front picture that the wipe has narrowed. The sprite must not be null.
    static bool shows(const kive::Sprite* sprite, int act)
    {
        const kive::Sprite_Resource* r = picture(act);
        return r && sprite->get_texture() == r->get_texture() &&
               sprite->get_texture_pos().x == r->get_texture_pos().x &&
               sprite->get_texture_pos().y == r->get_texture_pos().y;
    }

    // Draws only the scenery layer and reads the frame back.
    std::vector<std::uint32_t> frame_of_scenery()
    {
        EXPECT_TRUE(render()->begin_scene());
        render()->clear(0xFF000000u);
        // Draws the layer itself and not the scene, so the cloud cannot cover the pixels under
        // test. They are read before end_scene().
        back_.draw();
        std::vector<std::uint32_t> pixels = render()->read_pixels(0, 0, 1024, 768);
        render()->end_scene();
        return pixels;
    }

    // One act's picture alone, where the layer puts it.
    std::vector<std::uint32_t> frame_of_act(int act)
    {
        kive::Sprite alone("SceneBack_" + std::to_string(act));
        // With the hot spot at its corner the picture starts at 5, 5, where the layer has it, so
        // the same pixel index can be compared in both frames.
        alone.set_hot(kive::Point(0, 0));
        alone.set_position(kive::Point(5, 5));
        EXPECT_TRUE(render()->begin_scene());
        render()->clear(0xFF000000u);
        alone.draw();
        std::vector<std::uint32_t> pixels = render()->read_pixels(0, 0, 1024, 768);
        render()->end_scene();
        return pixels;
    }

    std::size_t sends_of_202() const
    {
        std::size_t n = 0;
        for (const Recording_Kernel::Sent& s : kernel_.sent)
            if (s.main == 100 && s.sub == 202)
                ++n;
        return n;
    }

    kive::Scene scene_;
    Scene_Back_Layer back_;
    Cloud_Layer cloud_;
    Recording_Kernel kernel_;
    int rolls_ = 0;
};

TEST_F(Scenery, LayersAreSetUpAsTheSceneNeedsThem)
{
    kive::Sprite* cloud = cloud_.cloud_sprite();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud_.get_child(0), cloud);
    EXPECT_FALSE(cloud->is_visible());
    // 1019 is the right edge of the picture: 5 plus its width of 1014.
    EXPECT_FLOAT_EQ(cloud->get_position().x, 1019);
    EXPECT_FLOAT_EQ(cloud->get_position().y, 5);
    EXPECT_FLOAT_EQ(cloud->get_hot().x, 0);

    EXPECT_EQ(back_.back_sprite()->get_zpos(), -1001);
    EXPECT_EQ(back_.front_sprite()->get_zpos(), -1000);
    EXPECT_TRUE(back_.back_sprite()->is_enable_src_rect());
    EXPECT_TRUE(shows(back_.back_sprite(), 0));
    EXPECT_EQ(back_.get_child_count(), 0); // the pictures are not children

    // This layer was never put in a scene, so cleanup() has to work without a parent.
    Cloud_Layer again;
    ASSERT_TRUE(again.initialise());
    again.cleanup();
    EXPECT_EQ(again.cloud_sprite(), nullptr);
    EXPECT_EQ(again.get_child_count(), 0);

    // The effect lives on the test's stack, so cleanup() must detach it and not delete it.
    Star_Layer stars;
    kive::Sprite effect;
    stars.insert_child(&effect, -1);
    stars.cleanup();
    EXPECT_EQ(stars.get_child_count(), 0);
    EXPECT_EQ(effect.get_parent(), nullptr);
}

TEST_F(Scenery, WipeShowsTheNewActRightOfTheCloudsLine)
{
    back_.change_act(2);
    EXPECT_TRUE(back_.is_wiping());
    // act() names the new act from the start of the wipe, while the back sprite still shows the
    // old one.
    EXPECT_EQ(back_.act(), 2);
    EXPECT_TRUE(shows(back_.back_sprite(), 0));
    EXPECT_TRUE(shows(back_.front_sprite(), 2));

    run_for(scene_, 0.05f);
    kive::Sprite* cloud = cloud_.cloud_sprite();
    EXPECT_TRUE(cloud->is_visible());
    EXPECT_LT(cloud->get_position().x, 1019);

    // Hold the cloud at x 100: the line stands at 454.
    cloud->set_position(kive::Point(100, 5));
    const std::vector<std::uint32_t> wiped = frame_of_scenery();
    // The line is 354 right of the cloud's x. The front picture starts there, is 1019 - 454 = 565
    // wide and takes its source from 454 - 5 = 449, so the new picture is uncovered in place and
    // does not slide.
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_position().x, 454);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_size().width, 1019 - 454);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_src_rect().left, 449);

    const std::vector<std::uint32_t> old_act = frame_of_act(0);
    const std::vector<std::uint32_t> new_act = frame_of_act(2);
    // Counts the samples where the two pictures differ; if they were alike, the comparisons below
    // would pass wherever the line stood.
    int differ = 0;
    for (int y = 20; y < 700; y += 37) {
        for (int x = 10; x < 1015; x += 13) {
            const std::size_t i = pixel_index(x, y);
            if (old_act[i] != new_act[i])
                ++differ;
            // Columns 452 to 456, two either side of the line, are not compared. Of the sampled
            // columns only 452 falls there; the next is 465.
            if (x < 452) {
                ASSERT_EQ(wiped[i], old_act[i]) << x << "," << y;
            } else if (x > 456) {
                ASSERT_EQ(wiped[i], new_act[i]) << x << "," << y;
            }
        }
    }
    EXPECT_GT(differ, 100); // the two acts do look different
}

TEST_F(Scenery, AtTheWipesEndTheNewPictureCoversTheWholeWidth)
{
    back_.change_act(1);
    run_for(scene_, 0.05f);
    // The cloud is put at its end by hand and drawn with no more scene time, so this is the last
    // picture of the wipe, still made by the front sprite.
    cloud_.cloud_sprite()->set_position(Scene_Back_Layer::cloud_end_position);
    const std::vector<std::uint32_t> wiped = frame_of_scenery();
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_position().x, 5);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_position().y, 5);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_size().width, 1014);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_size().height, 704);
    // The line stops at the picture's left edge: position 5 gives the source 5 - 5 = 0 and the
    // full width of 1014.
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_src_rect().left, 0);
    EXPECT_FLOAT_EQ(back_.front_sprite()->get_src_rect().get_width(), 1014);

    const std::vector<std::uint32_t> new_act = frame_of_act(1);
    for (int y = 6; y < 708; y += 29)
        for (int x = 5; x < 1019; x += 11)
            ASSERT_EQ(wiped[pixel_index(x, y)], new_act[pixel_index(x, y)]) << x << "," << y;
}

TEST_F(Scenery, WipeEndsAfterTheCloudsFlight)
{
    back_.change_act(3);
    // Together the two runs bound the flight: still going at 0.85 s, over by 1.0 s.
    run_for(scene_, 0.85f);
    EXPECT_TRUE(back_.is_wiping());
    EXPECT_EQ(rolls_, 0);
    EXPECT_EQ(sends_of_202(), 0u);

    run_for(scene_, 0.15f);
    EXPECT_FALSE(back_.is_wiping());
    EXPECT_FLOAT_EQ(cloud_.cloud_sprite()->get_position().x, -703);
    EXPECT_FLOAT_EQ(cloud_.cloud_sprite()->get_position().y, 5);
    EXPECT_TRUE(shows(back_.back_sprite(), 3));
    EXPECT_EQ(rolls_, 1);
    // Counts messages of every kind, so the end of the wipe may send nothing besides 202.
    ASSERT_EQ(kernel_.sent.size(), 1u);
    EXPECT_EQ(kernel_.sent[0].main, 100);
    EXPECT_EQ(kernel_.sent[0].sub, 202);
    EXPECT_EQ(kernel_.sent[0].data, std::vector<std::uint8_t>(4, 0));

    // One more second would show an end that fires again.
    run_for(scene_, 1.0f);
    EXPECT_EQ(rolls_, 1);
    EXPECT_EQ(sends_of_202(), 1u);
}

TEST_F(Scenery, SetActEndsAWipeAtOnce)
{
    back_.change_act(2);
    run_for(scene_, 0.3f);
    // Cuts to an act that is neither the old one nor the wipe's target, so the back sprite must
    // take its picture from this call.
    back_.set_act(1);
    EXPECT_FALSE(back_.is_wiping());
    EXPECT_EQ(back_.act(), 1);
    EXPECT_TRUE(shows(back_.back_sprite(), 1));
    EXPECT_FALSE(cloud_.cloud_sprite()->is_visible());

    // The cut-short wipe never finishes later.
    run_for(scene_, 1.0f);
    EXPECT_EQ(rolls_, 0);
    EXPECT_EQ(sends_of_202(), 0u);
    EXPECT_TRUE(shows(back_.back_sprite(), 1));
}

TEST_F(Scenery, ASecondActChangeRestartsTheFlightWithOneEnd)
{
    back_.change_act(1);
    run_for(scene_, 0.5f);
    back_.change_act(2);
    // The interrupted wipe's target becomes the old picture of the new wipe; act 0 is not brought
    // back.
    EXPECT_TRUE(shows(back_.back_sprite(), 1));
    EXPECT_TRUE(shows(back_.front_sprite(), 2));
    run_for(scene_, 1.0f);
    EXPECT_FALSE(back_.is_wiping());
    EXPECT_TRUE(shows(back_.back_sprite(), 2));
    // One roll, though two wipes were started: the first one's end is dropped and not left to fire
    // beside the second's.
    EXPECT_EQ(rolls_, 1);
    EXPECT_EQ(sends_of_202(), 1u);
}

TEST_F(Scenery, AnActWithoutAPictureKeepsTheOldOne)
{
    back_.set_act(200);
    // The number is taken over even though no picture goes with it, so act() and the shown picture
    // can disagree.
    EXPECT_EQ(back_.act(), 200);
    EXPECT_TRUE(shows(back_.back_sprite(), 0));
    // A wipe to a missing picture must still run out, or is_wiping() would stay true.
    back_.change_act(201);
    run_for(scene_, 1.0f);
    EXPECT_FALSE(back_.is_wiping());
    EXPECT_TRUE(shows(back_.back_sprite(), 0));
}

TEST_F(Scenery, CleanupDuringAWipeLeavesNoEndBehind)
{
    back_.change_act(2);
    run_for(scene_, 0.3f);
    back_.cleanup();
    EXPECT_EQ(back_.back_sprite(), nullptr);
    // back_ is still a child of the scene here, so the scene goes on running with a layer that has
    // no sprites.
    run_for(scene_, 1.0f);
    EXPECT_EQ(rolls_, 0);
    EXPECT_EQ(sends_of_202(), 0u);
    frame_of_scenery(); // nothing left to draw, nothing to fail
}

} // namespace

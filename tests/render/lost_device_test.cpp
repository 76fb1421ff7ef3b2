// Recovery from a lost device, driven through the device monitor seam.
#include "gl_fixture.h"

#include <SDL.h>

#include <deque>
#include <vector>

#include "KiveError.h"

using namespace render_test;

namespace {

// Plays back a script of device states; a reset either recreates the real
// context or reports the outcome it is told.
class Scripted_Monitor : public kive::Gl_Device_Monitor {
public:
    std::deque<Status> states;
    Reset_Result reset_result = reset_done;
    int resets = 0;
    std::vector<unsigned> waits; // milliseconds asked for, in order

    Status cooperative_level(kive::Render_System_Gl&) override
    {
        if (states.empty())
            return device_ok;
        const Status s = states.front();
        states.pop_front();
        return s;
    }

    Reset_Result reset(kive::Render_System_Gl& system) override
    {
        ++resets;
        if (reset_result == reset_done && !system.recreate_context())
            return reset_failed;
        return reset_result;
    }

    // The frame's wait is recorded, not slept: the check does not hang on
    // how the machine's clocks and scheduler round a real sleep.
    void wait(unsigned milliseconds) override { waits.push_back(milliseconds); }
};

class Lost_Device_Test : public Gl_Fixture {
protected:
    Scripted_Monitor* install()
    {
        auto* monitor = new Scripted_Monitor;
        rs_->set_device_monitor(std::unique_ptr<kive::Gl_Device_Monitor>(monitor));
        return monitor;
    }
};

TEST_F(Lost_Device_Test, LostFramesAreSkippedAfterAShortWait)
{
    Scripted_Monitor* m = install();
    m->states = {kive::Gl_Device_Monitor::device_lost, kive::Gl_Device_Monitor::device_lost};
    EXPECT_FALSE(rs_->begin_scene());
    rs_->render_quad(quad(0, 0, 10, 10, 0xFFFFFFFF)); // ignored: no frame
    EXPECT_FALSE(rs_->begin_scene());
    // Each skipped frame waited 50 ms, 100 ms in all, before giving up.
    EXPECT_EQ(m->waits, (std::vector<unsigned>{50u, 50u}));
    EXPECT_EQ(m->resets, 0);
    EXPECT_TRUE(rs_->begin_scene());
    EXPECT_EQ(m->waits.size(), 2u); // a frame that draws does not wait
    rs_->end_scene();
}

TEST_F(Lost_Device_Test, ResetRecreatesTheDeviceAndTexturesComeBack)
{
    kive::Render_Texture* t = solid_texture("survivor", 0xFF00FFFF);
    Scripted_Monitor* m = install();
    const unsigned generation = rs_->device_generation();
    m->states = {kive::Gl_Device_Monitor::device_lost,
                 kive::Gl_Device_Monitor::device_lost_resettable};
    EXPECT_FALSE(rs_->begin_scene());
    begin(0xFF000000);
    EXPECT_EQ(m->resets, 1);
    EXPECT_GT(rs_->device_generation(), generation);
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFF00FFFFu, 0);
    end();
}

TEST_F(Lost_Device_Test, ResetLostAgainTriesOnALaterFrame)
{
    Scripted_Monitor* m = install();
    m->states = {kive::Gl_Device_Monitor::device_lost_resettable,
                 kive::Gl_Device_Monitor::device_lost_resettable};
    m->reset_result = kive::Gl_Device_Monitor::reset_lost_again;
    EXPECT_FALSE(rs_->begin_scene());
    EXPECT_EQ(m->resets, 1);
    EXPECT_EQ(m->waits, std::vector<unsigned>{50u}); // the failed reset waits too
    m->reset_result = kive::Gl_Device_Monitor::reset_done;
    begin(0xFF0000FF);
    EXPECT_EQ(m->resets, 2);
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFF0000));
    EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFFFF0000u, 0);
    end();
}

TEST_F(Lost_Device_Test, FailuresAreReportedAsRenderErrors)
{
    Scripted_Monitor* m = install();
    m->states = {kive::Gl_Device_Monitor::device_lost_resettable};
    m->reset_result = kive::Gl_Device_Monitor::reset_failed;
    try {
        rs_->begin_scene();
        FAIL();
    } catch (const kive::render_error& e) {
        EXPECT_STREQ(e.what(), "Render_System_D3d9::restore_lost_device -- Reset error");
    }
    m->states = {kive::Gl_Device_Monitor::device_error};
    try {
        rs_->begin_scene();
        FAIL();
    } catch (const kive::render_error& e) {
        EXPECT_STREQ(e.what(), "Render_System_D3d9::begin_scene -- Reset error");
    }
}

TEST_F(Lost_Device_Test, TheSystemMonitorSeesAHealthyContext)
{
    rs_->set_device_monitor(nullptr);
    EXPECT_TRUE(rs_->begin_scene());
    rs_->end_scene();
}

} // namespace

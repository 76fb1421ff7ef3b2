// The root hands its managers the master volumes of Kive.cfg when it
// creates the window (offscreen video driver).
#include "KiveSoundSdl.h"

#include "KiveRoot.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace kive;

TEST(SoundRootWindow, MasterVolumesFromTheConfiguration)
{
    const std::string cfg = "./sound-root-" + std::to_string(::getpid()) + ".cfg";
    sound_fixtures::write_text(cfg, "[Render]\nWidth=64\nHeight=48\nGeometryWidth=64\nGeometryHeight=48\n"
                                    "[Sound]\nEnable=1\nValue=0.8\n[Music]\nEnable=0\nValue=0.3\n");
    {
        Root root(cfg);
        root.restore_config();
        ASSERT_NE(root.initialise("sound test"), nullptr);
        EXPECT_FLOAT_EQ(root.sound_manager()->get_master_volume(), 0.8f);
        EXPECT_FLOAT_EQ(root.music_manager()->get_master_volume(), 0.3f);
        // Music defined from now on starts at the manager's master volume.
        auto* music = dynamic_cast<Music*>(root.music_manager()->create_resource("Later", 0));
        ASSERT_NE(music, nullptr);
        EXPECT_FLOAT_EQ(music->get_master_volume(), 0.3f);
    }
    std::filesystem::remove(cfg);
}

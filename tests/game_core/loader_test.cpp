// The loading thread: it reads the game pack list, loads every resource it
// names and sets its finished flag last, whatever happens. Run under
// ThreadSanitizer (-DTSAN=ON) these tests also check that the loader and the
// main thread share nothing but the flag and the counters.
#include "app/Game_Loader.h"
#include "core/Game_Logger.h"
#include "test_dir.h"
#include "text_match.h"

#include "KiveResource.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

std::string pack_fixture(const char* name)
{
    return std::string(TEST_FIXTURES_DIR) + "/game_core/fixtures/pack/" + name;
}

class Loading : public ::testing::Test {
protected:
    Loading() : root_(dir_.file("Kive.cfg")), logger_(dir_.file("client.log"))
    {
        root_.set_encrypt_resource(false);
    }
    ~Loading() override { kive::Resource_Load::singleton()->destroy_all_resource(); }

    // Polls the flag once per "frame", as the frame listener does.
    static int frames_until_finished(const Game_Loader& loader)
    {
        int frames = 0;
        while (!loader.finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++frames;
            if (frames > 20000)
                break;
        }
        return frames;
    }

    std::string log_text() const { return read_whole(dir_.file("client.log")); }

    Scratch_Dir dir_;
    kive::Root root_;
    Game_Logger logger_;
};

} // namespace

TEST_F(Loading, EmptyPackListFinishesAtOnce)
{
    write_whole(dir_.file("Game.res"), "");
    Game_Loader loader(dir_.file("Game.res"), dir_.file("client.log"));
    EXPECT_FALSE(loader.started());
    EXPECT_FLOAT_EQ(loader.progress(), 0.0f);
    loader.start();
    EXPECT_TRUE(loader.started());
    frames_until_finished(loader);
    ASSERT_TRUE(loader.finished());
    EXPECT_TRUE(loader.resources().empty());
    EXPECT_EQ(loader.load_total(), 0);
    EXPECT_FLOAT_EQ(loader.progress(), 0.0f);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Loading, MissingPackListIsLoggedAndStillFinishes)
{
    Game_Loader loader(dir_.file("no_such.res"), dir_.file("client.log"));
    loader.start();
    frames_until_finished(loader);
    ASSERT_TRUE(loader.finished());
    EXPECT_NE(log_text().find(" Error: FILE_GAME_RES file fialed\n"), std::string::npos) << log_text();
}

TEST_F(Loading, EveryNamedResourceIsLoaded)
{
    // Lines used as they stand: an empty line, an unknown extension, a
    // Windows line end and a trailing empty line add nothing.
    write_whole(dir_.file("Game.res"), "\nnotes.txt\r\n" + pack_fixture("moles.sprite") + "\r\n\n");
    Game_Loader loader(dir_.file("Game.res"), dir_.file("client.log"));
    loader.start();
    frames_until_finished(loader);
    ASSERT_TRUE(loader.finished());
    ASSERT_EQ(loader.resources().size(), 4u);  // three sprites, one animation
    EXPECT_EQ(loader.load_total(), 4);
    EXPECT_EQ(loader.load_done(), 4);
    EXPECT_FLOAT_EQ(loader.progress(), 1.0f);
    for (const kive::Resource* r : loader.resources())
        EXPECT_TRUE(r->is_loaded()) << r->get_name();
    EXPECT_NE(kive::Sprite_Resource_Manager::singleton()->get_resource("Mole2_0"), nullptr);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Loading, EngineErrorIsRecordedAndLoadingEndsAsIfComplete)
{
    // A damaged definition script fails while the list is read, a file that
    // is not audio while the resources load.
    for (const char* script : {"broken.sprite", "missing_image.sprite"}) {
        SCOPED_TRACE(script);
        write_whole(dir_.file("Game.res"), pack_fixture(script) + "\n" + pack_fixture("moles.sprite") + "\n");
        write_whole(dir_.file("client.log"), "");
        Game_Loader loader(dir_.file("Game.res"), dir_.file("client.log"));
        loader.start();
        frames_until_finished(loader);
        ASSERT_TRUE(loader.finished());
        const std::string log = log_text();
        // ctime text, then the three fields in double quotes and two line ends.
        EXPECT_TRUE(text_matches(log, "@@@ @@@ * ##:##:## ####\nFile: \"*\" Line: \"+\" Error: \"*\"\n\n"))
            << log;
        kive::Resource_Load::singleton()->destroy_all_resource();
    }
}

TEST_F(Loading, StartingAgainWaitsForTheRunningLoader)
{
    write_whole(dir_.file("Game.res"), pack_fixture("moles.sprite") + "\n");
    Game_Loader loader(dir_.file("Game.res"), dir_.file("client.log"));
    loader.start();
    // The second start waits for the first run to end: by the time it
    // returns, the first run's resources are all there and loaded.
    loader.start();
    for (const char* name : {"Mole0_0", "Mole2_0"}) {
        kive::Resource* r = kive::Sprite_Resource_Manager::singleton()->get_resource(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_TRUE(r->is_loaded()) << name;
    }
    frames_until_finished(loader);
    EXPECT_TRUE(loader.finished());
    EXPECT_LE(loader.progress(), 1.0f);
    loader.stop();
    EXPECT_FALSE(loader.started());
    EXPECT_FALSE(loader.finished());
}

TEST_F(Loading, CommonPackListLoadsOnTheCallingThread)
{
    write_whole(dir_.file("Common.res"), pack_fixture("loading.sprite") + "\n");
    std::vector<kive::Resource*> common;
    EXPECT_TRUE(load_pack_list(dir_.file("Common.res"), &common));
    EXPECT_EQ(common.size(), 2u);
    EXPECT_FALSE(load_pack_list(dir_.file("Missing.res"), &common));
    EXPECT_EQ(common.size(), 2u);
}

TEST_F(Loading, DestroyingARunningLoaderWaitsForIt)
{
    write_whole(dir_.file("Game.res"), pack_fixture("moles.sprite") + "\n");
    {
        Game_Loader loader(dir_.file("Game.res"), dir_.file("client.log"));
        loader.start();
    }
    // The destructor returned only after the loading thread's last step:
    // everything the pack list names exists and is loaded, and nothing went
    // wrong on the way.
    for (const char* name : {"Mole0_0", "Mole2_0"}) {
        kive::Resource* r = kive::Sprite_Resource_Manager::singleton()->get_resource(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_TRUE(r->is_loaded()) << name;
    }
    EXPECT_EQ(log_text(), "");
}

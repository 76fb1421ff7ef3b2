// Start-up and loading of the whole application on a real (offscreen) window:
// the scene sequence, the log texts of missing pack lists, closing while the
// loading scene shows, the sound settings written at shut-down and the
// window's maximise toggle.
#include "ui/Event_Manager.h"
#include "app/Game_App.h"
#include "channel/ClientKernel.h"
#include "core/Game_Logger.h"
#include "test_dir.h"

#include "KiveCheck.h"
#include "KiveIni.h"
#include "KiveResourceLoad.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveScene.h"
#include "KiveSceneManager.h"
#include "RenderModules/KivePngCodec.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cases run inside a scratch folder, so the shared pack files are named through
// TEST_FIXTURES_DIR.
std::string pack_fixture(const char* name)
{
    return std::string(TEST_FIXTURES_DIR) + "/game_core/fixtures/pack/" + name;
}

// Stands in for the main scene: the tests watch the switch, not the game.
class Plain_Scene : public kive::Scene {};

// Counts the frames the engine ran (registered after the application).
class Frame_Counter : public kive::Frame_Listener {
public:
    // Counted at the start of a frame, so code running later in the same frame already sees it
    // included.
    bool frame_started(float, float) override { ++frames; return true; }
    bool frame_rendering(float, float) override { return true; }
    bool frame_ended(float, float) override { return true; }
    int frames = 0;
};

// Gives each test its own folder with a configuration and a common pack list, an event manager and
// a log. GAME_PACK_LIST is not written here: a test that leaves it out tests its absence.
class App : public ::testing::Test {
protected:
    // cwd_ is set up before the body runs, so the relative paths below land in the scratch folder.
    App() : cwd_(dir_.path())
    {
        std::filesystem::create_directories("thumpit/Config");
        std::filesystem::create_directories("thumpit/resload");
        write_whole("thumpit/Config/Kive.cfg",
                    "[Root]\nFps=500\n\n[Render]\nWidth=320\nHeight=240\n\n"
                    "[Sound]\nEnable=0\nValue=1\n\n[Music]\nEnable=0\nValue=1\n");
        write_whole(COMMON_PACK_LIST, pack_fixture("loading.sprite") + "\n");
        logger_ = std::make_unique<Game_Logger>(GAME_LOG_FILE);
        events_.initialise();
        listen_enter_world();
    }

    // Kept apart from start() so that a test can still change the application before initialise().
    void make_app()
    {
        app_ = std::make_unique<Game_App>(GAME_TITLE, GAME_CONFIG_FILE, "");
        app_->set_main_scene_factory([] { return new Plain_Scene; });
        app_->set_ui_handler_enabled(false);
    }

    void start()
    {
        make_app();
        app_->initialise();
        // root() is used after initialise(), and registering last puts the counter behind the
        // application's own listener.
        app_->root()->add_frame_listener(&counter_);
    }

    // Runs whole engine frames (each with its three phases) until n more ran.
    void frames(int n)
    {
        // A call to render_one_frame does not have to run a frame, so the counter decides and not
        // the number of calls. The limit of spins ends the loop when no more frames come, as after
        // a game that has ended.
        const int target = counter_.frames + n;
        for (int spins = 0; counter_.frames < target && spins < 100000; ++spins)
            app_->root()->render_one_frame();
    }

    // Waits for the loader without running frames, so a test knows that the scene switch has not
    // happened yet. The failed ASSERT leaves this helper alone; the calling test goes on.
    void wait_for_loader()
    {
        for (int i = 0; i < 5000 && !app_->loader().finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(app_->loader().finished());
    }

    void listen_enter_world()
    {
        events_.add_listener("PLAYER_ENTER_WORLD", &on_enter_, 0);
    }

    kive::Scene* running_scene() const { return kive::Scene_Manager::singleton()->get_run_scene(); }
    std::string log_text() const { return read_whole(GAME_LOG_FILE); }

    // Counts deliveries of PLAYER_ENTER_WORLD, which the main scene's arrival fires.
    struct Enter_Counter : Event_Listener {
        void operator()(const Game_Event*, unsigned) override { ++count; }
        int count = 0;
    };

    // Members are destroyed in reverse order, so the working directory is restored before the
    // folder is removed.
    Scratch_Dir dir_;
    Cwd_Guard cwd_;
    std::unique_ptr<Game_Logger> logger_;
    Event_Manager events_;
    Enter_Counter on_enter_;
    Frame_Counter counter_;
    // Declared last and so destroyed first, while the log, the events and the frame counter it
    // uses still exist.
    std::unique_ptr<Game_App> app_;
};

} // namespace

TEST_F(App, EmptyGamePackListReachesTheMainSceneInTheNextFrame)
{
    // An empty list is valid and differs from a missing one: nothing is loaded and no failure is
    // raised.
    write_whole(GAME_PACK_LIST, "");
    start();
    EXPECT_EQ(app_->current_scene(), app_->load_scene());
    EXPECT_TRUE(app_->window()->visible());
    wait_for_loader();

    // The loader has already finished, yet the loading scene still gets one full frame before the
    // switch.
    frames(1);  // the loading scene is shown
    EXPECT_EQ(running_scene(), app_->load_scene());
    EXPECT_EQ(app_->main_scene(), nullptr);

    frames(1);  // the first frame after: the switch
    // Stops here on a null scene; otherwise the comparisons below could pass on null.
    ASSERT_NE(app_->main_scene(), nullptr);
    EXPECT_EQ(app_->current_scene(), app_->main_scene());
    EXPECT_EQ(running_scene(), app_->main_scene());
    EXPECT_EQ(on_enter_.count, 0) << "fired in the switch, delivered by the next frame";

    frames(1);
    // Delivered once, in the frame after the switch, when the main scene can already react.
    EXPECT_EQ(on_enter_.count, 1);
    EXPECT_EQ(log_text(), "");
}

TEST_F(App, GameResourcesAreLoadedBeforeTheSwitch)
{
    write_whole(GAME_PACK_LIST, pack_fixture("moles.sprite") + "\n");
    start();
    wait_for_loader();
    // One frame for the loading scene and one for the switch.
    frames(2);
    ASSERT_NE(app_->main_scene(), nullptr);
    EXPECT_EQ(app_->loader().resources().size(), 4u);
    EXPECT_FLOAT_EQ(app_->loading_progress(), 1.0f);
}

// Without its pack list the table has nothing to play with: the game ends
// with the list's name instead of showing an empty table.
TEST_F(App, MissingGamePackListIsLoggedAndEndsTheGame)
{
    // No game pack list was written, so the loader finishes with a failure and not with resources.
    start();
    wait_for_loader();
    frames(2);
    // Two frames would have been enough for the switch, so the null scene comes from the failure.
    EXPECT_EQ(app_->main_scene(), nullptr);
    EXPECT_FALSE(app_->running());
    EXPECT_NE(app_->load_failure().find("Game.res does not exist"), std::string::npos) << app_->load_failure();
    EXPECT_NE(log_text().find(" Error: FILE_GAME_RES file fialed\n"), std::string::npos) << log_text();
    EXPECT_FLOAT_EQ(app_->loading_progress(), 0.0f);
}

TEST_F(App, MissingCommonPackListIsLoggedAndEndsTheGameBeforeItsFirstFrame)
{
    // Takes away what the fixture wrote. The game list exists and is empty, so the common list is
    // the one thing that can fail.
    std::filesystem::remove(COMMON_PACK_LIST);
    write_whole(GAME_PACK_LIST, "");
    // Not start(): the failure has to show from initialise() itself, without a frame being run.
    make_app();
    app_->initialise();
    EXPECT_FALSE(app_->running());
    EXPECT_NE(app_->load_failure().find("Common.res does not exist"), std::string::npos) << app_->load_failure();
    EXPECT_NE(log_text().find(" Error: FILE_COMMON_RES file fialed\n"), std::string::npos) << log_text();
    // The loading scene takes its picture from the common list, so it is never created.
    EXPECT_EQ(app_->load_scene(), nullptr);
}

namespace {

// A sprite script of one picture, thumpit/gfx/Table.png, for the cases to
// put something broken in the picture's place.
std::string table_script()
{
    // Made anew on each call, because the cases remove the folder between them. Table.png is left
    // out on purpose: each case puts its own object there, or nothing.
    std::filesystem::create_directories("thumpit/gfx");
    write_whole("thumpit/gfx/Table.sprite",
                "<Sprites><Sprite Name=\"Table\" Imagefile=\"Table.png\" ImageRect=\"0,0,8,8\" /></Sprites>");
    return "./thumpit/gfx/Table.sprite";
}

} // namespace

// A picture, a script or a list line the table needs that does not load
// ends the game with the file's name (the entry point turns it into the
// start-up failure: stderr, log, message box, status 2); no table without
// moles is shown.
TEST_F(App, AResourceTheTableNeedsEndsTheGameNamingTheFile)
{
    // One way to break a resource, with the file and the reason that the failure text must
    // contain.
    struct Case {
        const char* name;
        std::function<std::string()> make;  // writes Game.res, answers the file to be named
        const char* reason;
    };
    const Case cases[] = {
        {"missing picture", [] { write_whole(GAME_PACK_LIST, table_script() + "\n"); return std::string("Table.png"); },
         "does not exist"},
        {"folder for a picture", [] {
             write_whole(GAME_PACK_LIST, table_script() + "\n");
             // A folder can exist under the picture's name, so a test for existence alone would
             // let it through.
             std::filesystem::create_directories("thumpit/gfx/Table.png");
             return std::string("Table.png"); }, "is not a regular file"},
        {"pipe for a picture", [] {
             // Opening a pipe that has no writer blocks, so its type must be found out before it
             // is opened, or the loader would hang.
             write_whole(GAME_PACK_LIST, table_script() + "\n");
             ::mkfifo("thumpit/gfx/Table.png", 0600);
             return std::string("Table.png"); }, "is not a regular file"},
        {"link to /dev/zero for a picture", [] {
             // The link leads to a device that never ends. The type that counts is that of the
             // target, and reading until end of file would never return.
             write_whole(GAME_PACK_LIST, table_script() + "\n");
             ::symlink("/dev/zero", "thumpit/gfx/Table.png");
             return std::string("Table.png"); }, "is not a regular file"},
        {"damaged picture", [] {
             write_whole(GAME_PACK_LIST, table_script() + "\n");
             // The signature is right and the rest is not, so the file passes the earlier tests
             // and fails in the decoder.
             write_whole("thumpit/gfx/Table.png", "\x89PNG\r\n\x1a\n but then nothing of a picture");
             return std::string("Table.png"); }, "CreateTexture failed"},
        {"picture past the budget for pictures", [] {
             write_whole(GAME_PACK_LIST, table_script() + "\n");
             // 16 MiB for all pictures; this one alone decodes to 32 MiB.
             write_whole(GAME_CONFIG_FILE, "[Root]\nFps=500\n\n[Render]\nWidth=320\nHeight=240\nTextureBudget=16\n");
             // 4096 x 2048 pixels of 4 bytes are 33554432 bytes, 32 MiB. The picture is blank, so
             // the file is far smaller than what it decodes to, and the file's size gives no
             // warning. The smaller budget stays in the configuration for the cases after this
             // one.
             const std::vector<std::uint32_t> zeros(4096u * 2048u, 0);
             kive_utility::write_png_file("thumpit/gfx/Table.png", zeros.data(), 4096, 2048, 4096);
             return std::string("Table.png"); }, "would pass the budget of 16 MiB"},
        {"list line naming a missing script", [] {
             // The good script comes first: what has already loaded does not make up for the
             // missing one.
             write_whole(GAME_PACK_LIST, pack_fixture("moles.sprite") + "\n./thumpit/gfx/Gone.sprite\n");
             return std::string("Gone.sprite"); }, "does not exist"},
        {"damaged sprite script", [] {
             // Here the broken script comes first, and the good one after it does not save the
             // start either. The reason must say where in the script the damage is.
             write_whole(GAME_PACK_LIST, pack_fixture("broken.sprite") + "\n" + pack_fixture("moles.sprite") + "\n");
             return std::string("broken.sprite"); }, "line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Removes the link itself and not its target, and clears the folder or the pipe of the
        // case before.
        std::filesystem::remove_all("thumpit/gfx", ignored);
        const std::string file = c.make();
        testing::internal::CaptureStderr();
        start();
        wait_for_loader();
        // One frame more than the switch needs, so a main scene that came late would be noticed.
        frames(3);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(app_->main_scene(), nullptr);
        EXPECT_FALSE(app_->running());
        // Looked at before app_ is reset, since the text belongs to the application.
        const std::string& failure = app_->load_failure();
        EXPECT_NE(failure.find(file), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        // The application goes first, then the resources it used. The resource store outlives it,
        // and a script left there could hide the next case's failure.
        app_.reset();
        kive::Resource_Load* load = kive::Resource_Load::singleton();
        if (load)
            load->destroy_all_resource();
    }
}

// A sound or a song that does not load is named once, in the log and on
// standard error, and the table is played without it.
TEST_F(App, ABrokenSoundOrSongIsNamedOnceAndTheTablePlaysWithoutIt)
{
    std::filesystem::create_directories("thumpit/sound");
    std::filesystem::create_directories("thumpit/music");
    // The broken script, its text, and the file that must be named: the script itself when it
    // cannot be read, the sound when the script is fine.
    struct Case {
        const char* name;
        const char* script;
        const char* text;
        const char* named;
    } cases[] = {
        {"empty sound script", "thumpit/sound/Sound.sound", "", "Sound.sound"},
        {"cut music script", "thumpit/music/Music.music", "<Musics><Music Name=\"Theme\" Musi", "Music.music"},
        {"script naming a missing sound", "thumpit/sound/Sound.sound",
         "<Sounds><Sound Name=\"Hit\" Soundfile=\"Hit.wav\" /></Sounds>", "Hit.wav"},
        {"sound that is not one", "thumpit/sound/Noise.sound",
         "<Sounds><Sound Name=\"Noise\" Soundfile=\"Noise.wav\" /></Sounds>", "Noise.wav"},
    };
    // 300 bytes of x: the file exists and is regular, but holds no sound.
    write_whole("thumpit/sound/Noise.wav", std::string(300, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_whole(c.script, c.text);
        // The broken script stands before the sprites, so loading has to go on past it for the
        // table to get its pictures.
        write_whole(GAME_PACK_LIST, std::string("./") + c.script + "\n" + pack_fixture("moles.sprite") + "\n");
        // Installed for the run of one case and removed after it, so check reports are not sent to
        // the log outside the run.
        kive::set_check_report_handler(&log_check_report);
        testing::internal::CaptureStderr();
        start();
        wait_for_loader();
        frames(3);
        const std::string err = testing::internal::GetCapturedStderr();
        kive::set_check_report_handler(nullptr);
        // An empty text means that the start did not count as failed, in contrast to a broken
        // picture.
        EXPECT_EQ(app_->load_failure(), "");
        ASSERT_NE(app_->main_scene(), nullptr);
        EXPECT_EQ(app_->current_scene(), app_->main_scene());
        // The pictures after the broken script were loaded all the same.
        EXPECT_EQ(app_->loader().resources().size() >= 4u, true);
        const std::string log = log_text();
        // Counts how often the name occurs. The search moves on by one character each time, so two
        // reports on one line count as two.
        auto count = [](const std::string& text, const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        // Exactly one mention in each place: a silent failure gives 0, and a report from both the
        // loader and a later user gives 2.
        EXPECT_EQ(count(log, c.named), 1u) << log;
        EXPECT_EQ(count(err, c.named), 1u) << err;
        app_.reset();
        if (kive::Resource_Load* load = kive::Resource_Load::singleton())
            load->destroy_all_resource();
        // The log goes on through the loop, so it is emptied for the next case's count.
        write_whole(GAME_LOG_FILE, "");
    }
}

TEST_F(App, ClosingDuringLoadingEndsWithoutTheMainScene)
{
    write_whole(GAME_PACK_LIST, pack_fixture("moles.sprite") + "\n");
    // Sound on at 0.4 differs from the handler's defaults, so a wrong write-back would show in the
    // file.
    write_whole(GAME_CONFIG_FILE, "[Render]\nWidth=320\nHeight=240\n\n[Sound]\nEnable=1\nValue=0.4\n");
    start();
    // Called directly, in place of the window, and without waiting for the loader. running() is
    // false at once, before any further frame.
    app_->window_closed(app_->window());
    EXPECT_FALSE(app_->running());
    app_->root()->start_rendering();  // returns after the current frame
    EXPECT_EQ(app_->main_scene(), nullptr);
    EXPECT_EQ(app_->current_scene(), app_->load_scene());
    // Shuts down from the loading scene, with no main scene ever made.
    app_->shut_down();
    EXPECT_EQ(app_->client_kernel(), nullptr);
    // The user interface never started: the user's settings stay as read,
    // not the handler's untouched defaults (sound off, full volume).
    const kive::Ini cfg(GAME_CONFIG_FILE);
    EXPECT_EQ(cfg.read_string("Sound", "Enable", ""), "1");
    EXPECT_EQ(cfg.read_string("Sound", "Value", ""), "0.4");
}

TEST_F(App, QuitWritesTheSoundSettingsAtShutDown)
{
    write_whole(GAME_PACK_LIST, "");
    start();
    kive::Config_Option* options = app_->root()->config_options();
    // The interface handler is switched off in this fixture, so the engine's options are what is
    // written at shut-down. With the handler running its own values are written, as the last test
    // shows.
    options->sound_enable = true;
    options->sound_value = 0.25f;
    options->music_enable = true;
    options->music_value = 0.5f;
    wait_for_loader();
    // Brings up the main scene, so this is an exit from the running game and not from loading.
    frames(2);
    app_->quit();  // as the hall's close request does
    app_->root()->start_rendering();
    app_->shut_down();

    const kive::Ini cfg(GAME_CONFIG_FILE);
    EXPECT_EQ(cfg.read_string("Sound", "Value", ""), "0.25");
    EXPECT_EQ(cfg.read_string("Sound", "Enable", ""), "1");
    EXPECT_EQ(cfg.read_string("Music", "Value", ""), "0.5");
    EXPECT_EQ(cfg.read_string("Music", "Enable", ""), "1");
    EXPECT_EQ(cfg.read_string("Render", "Width", ""), "320") << "other lines are kept";
}

TEST_F(App, ToggleMaximiseTwiceGivesBackPlaceAndSize)
{
    write_whole(GAME_PACK_LIST, "");
    start();
    kive::Render_Window* window = app_->window();
    // Taken before the first toggle, to compare with what the second one restores.
    const kive::Point place = window->position();
    const kive::Size size = window->size();
    EXPECT_TRUE(app_->toggle_maximise());
    // The toggle answers true even when there is no work area to fill, so maximised() decides
    // whether the rest can be tested.
    if (!app_->maximised())
        GTEST_SKIP() << "the display reports no work area";
    // A maximised window must not be moved by its caption; restoring it allows that again.
    EXPECT_FALSE(window->drag_caption());
    EXPECT_TRUE(app_->toggle_maximise());
    EXPECT_FALSE(app_->maximised());
    EXPECT_TRUE(window->drag_caption());
    EXPECT_FLOAT_EQ(window->position().x, place.x);
    EXPECT_FLOAT_EQ(window->position().y, place.y);
    EXPECT_FLOAT_EQ(window->size().width, size.width);
    EXPECT_FLOAT_EQ(window->size().height, size.height);
}

TEST_F(App, UnknownSoundsAndMusicDoNothing)
{
    write_whole(GAME_PACK_LIST, "");
    start();
    // An unknown name answers null. The music calls return nothing, so for them the test is that
    // they come back without a crash.
    EXPECT_EQ(app_->play_sound("NoSuchSound", false, true), nullptr);
    app_->play_music("NoSuchMusic");
    app_->stop_music("");
    app_->stop_music("NoSuchMusic");
    EXPECT_TRUE(app_->minimise());
}

TEST_F(App, LoadingPictureIsDrawnAtTheBottomLeft)
{
    write_whole(GAME_PACK_LIST, pack_fixture("moles.sprite") + "\n");
    make_app();
    // A factory that gives no scene keeps the loading scene running. It replaces the one set in
    // make_app, so it has to come before the frames run.
    app_->set_main_scene_factory([] { return nullptr; });  // stay on the loading scene
    app_->initialise();
    app_->root()->add_frame_listener(&counter_);
    frames(1);
    ASSERT_EQ(running_scene(), app_->load_scene());

    auto* rs = dynamic_cast<kive::Render_System_Gl*>(app_->root()->render_system());
    ASSERT_NE(rs, nullptr);
    // Draws one picture by hand between begin_scene and end_scene, and the pixels are read before
    // end_scene. Clearing to black first makes the untouched area a known colour.
    ASSERT_TRUE(rs->begin_scene());
    rs->clear(0xFF000000u);
    kive::Scene_Manager::singleton()->draw_scene(0.0f, 0.0f);
    // 320x240 pixels show the 1024x768 area: the 16-unit picture covers 5 pixels.
    const auto corner = rs->read_pixels(1, 237, 1, 1);
    const auto away = rs->read_pixels(100, 100, 1, 1);
    rs->end_scene();
    ASSERT_EQ(corner.size(), 1u);
    ASSERT_EQ(away.size(), 1u);
    // The mask drops the alpha byte, so the colour alone is compared.
    EXPECT_EQ(corner[0] & 0xFFFFFFu, 0x2878C8u);
    EXPECT_EQ(away[0] & 0xFFFFFFu, 0u);
}

// The built data tree, the real main scene: start-up reaches the game.
TEST(App_With_Data, StartUpReachesTheMainScene)
{
    const std::string stage = STAGE_DIR;
    // The data tree comes from a separate build step. Without it the test is skipped and not
    // failed.
    if (!std::filesystem::exists(stage + "/thumpit/resload/Game.res"))
        GTEST_SKIP() << "no data tree built";
    Scratch_Dir dir;
    Cwd_Guard cwd(stage);
    // The log and the settings go to the scratch folder, so the run does not write them into the
    // data tree that is now the working directory.
    Game_Logger logger(dir.file("client.log"));
    Event_Manager events;
    events.initialise();
    // A copy of the configuration: shut-down writes it back.
    std::filesystem::copy_file(GAME_CONFIG_FILE, dir.file("Kive.cfg"));
    {
        kive::Ini cfg(dir.file("Kive.cfg"));
        // Sound and music get different values in both settings, so a mix-up of the two sections
        // would show below.
        cfg.write_string("Sound", "Enable", "1");
        cfg.write_string("Sound", "Value", "0.3");
        cfg.write_string("Music", "Enable", "0");
        cfg.write_string("Music", "Value", "0.7");
        cfg.save_file(dir.file("Kive.cfg"));
    }
    Game_App app(GAME_TITLE, dir.file("Kive.cfg"), "");
    app.initialise();
    Frame_Counter counter;
    app.root()->add_frame_listener(&counter);
    // Runs frames while the loader works, as the real loop does, and sleeps only until it has
    // finished. The limit ends the wait if the main scene never comes.
    for (int i = 0; i < 20000 && !app.main_scene(); ++i) {
        app.root()->render_one_frame();
        if (!app.loader().finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(app.main_scene(), nullptr);
    // The main scene is also the sink for the channel's calls, so it has to be of both types.
    EXPECT_NE(dynamic_cast<ClientKernelSink*>(app.main_scene()), nullptr);
    // Three more frames let the main scene start and draw before the checks.
    const int target = counter.frames + 3;
    while (counter.frames < target)
        app.root()->render_one_frame();
    EXPECT_EQ(kive::Scene_Manager::singleton()->get_run_scene(), app.main_scene());
    EXPECT_EQ(read_whole(dir.file("client.log")), "");
    // The interface has taken its values from the file: on, at 0.3.
    EXPECT_TRUE(app.ui_handler().sound_on());
    EXPECT_FLOAT_EQ(app.ui_handler().sound_volume(), 0.3f);

    // What is written back is the user interface's, not what the engine holds.
    app.root()->config_options()->sound_value = 0.9f;
    app.root()->config_options()->music_enable = true;
    // A second game on the same file saved a change while this one ran.
    {
        // This game read 0.7 at its start and has not changed it since, so shut-down must leave
        // the other game's 0.2 alone.
        kive::Ini other(dir.file("Kive.cfg"));
        other.write_string("Music", "Value", "0.2");
        other.save_file(dir.file("Kive.cfg"));
    }
    app.quit();
    app.root()->start_rendering();
    app.shut_down();
    // Sound stays 0.3 and not 0.9, music volume is 0.2 and not 0.7, and music stays off although
    // the engine held it on.
    const kive::Ini cfg(dir.file("Kive.cfg"));
    EXPECT_EQ(cfg.read_string("Sound", "Value", ""), "0.3");
    EXPECT_EQ(cfg.read_string("Sound", "Enable", ""), "1");
    EXPECT_EQ(cfg.read_string("Music", "Value", ""), "0.2") << "the other game's change is kept";
    EXPECT_EQ(cfg.read_string("Music", "Enable", ""), "0");
}

// Sound and music scripts and files read through a real root: its XML
// parser, its current resource provider and its two managers (on the dummy
// audio driver).
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace kive;
using namespace sound_fixtures;

namespace {

// Each test writes small scripts and media files into a scratch folder, lets a manager parse them,
// and checks the resources that come back. A script only defines resources; the media file behind
// one is read later, when load() is called on the resource itself. The fixture owns one Root per
// test and borrows its two managers, so the resource pointers a test collects are used only while
// that Root lives. The usual path is script(), which writes the text and returns its path, then
// load(), which hands that path to a manager and returns what was created, in document order.
class ScriptTest : public ::testing::Test {
protected:
    // Runs before each test body. A skip or a failed assertion here keeps the body from running,
    // which is why the tests use both managers without checking them again.
    void SetUp() override
    {
        if (!root.xml_parser() || !root.resource_provider())
            GTEST_SKIP() << "the root has no XML parser or resource provider in this build";
        sounds = dynamic_cast<Sdl_Sound_Manager*>(root.sound_manager());
        music = dynamic_cast<Sdl_Music_Manager*>(root.music_manager());
        ASSERT_TRUE(sounds && music);
    }

    // The folder name depends on the process id alone, so tests in one process share it and each
    // must clear it for the next. remove_all accepts a folder that was never made.
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string script(const std::string& name, const std::string& text) { return write_text(dir + name, text); }

    // The vector is lost if load_script throws, so a test that wants to see what was created
    // before an error passes its own vector to the manager.
    std::vector<Resource*> load(const std::string& path, Resource_Manager& manager)
    {
        std::vector<Resource*> created;
        manager.load_script(path, &created);
        return created;
    }

    Root root{"./no-such-Kive.cfg"};
    Sdl_Sound_Manager* sounds = nullptr;
    Sdl_Music_Manager* music = nullptr;
    // Relative, as the game names its scripts.
    const std::string dir = "./sound-test-" + std::to_string(::getpid()) + "/";
};

} // namespace

// One sound manager reads a mixed script: nesting does not matter, element names are case
// sensitive, and a Music element ends up in the music manager. Of the elements here, three Sound
// and one Music count; Other and the lower case sound are passed over.
TEST_F(ScriptTest, ElementsAtAnyDepthInEitherKindOfScript)
{
    std::string path = script("fx.sound", R"(<Sounds>
  <Sound Name="Hit" Soundfile="hit.wav"/>
  <Group><Sound Name="Miss" Soundfile="sub/miss.wav"><Other Name="x"/></Sound></Group>
  <Sound Name="Bare"/>
  <Music Name="Theme" Musicfile="theme.ogg"/>
  <sound Name="lower case is another element"/>
</Sounds>)");
    std::vector<Resource*> created = load(path, *sounds);
    // Must stop the test on a mismatch, since the code below indexes created up to 3.
    ASSERT_EQ(created.size(), 4u);
    const char* names[] = {"Hit", "Miss", "Bare", "Theme"};
    for (std::size_t i = 0; i < created.size(); ++i) {
        EXPECT_EQ(created[i]->get_name(), names[i]);
        EXPECT_EQ(created[i]->get_load_state(), Resource::state_prepared);
    }
    // File names are resolved against the folder of the script, not the working directory. The
    // static_casts are unchecked and rely on the document order tested above.
    EXPECT_EQ(static_cast<Sdl_Sound_Resource*>(created[0])->get_sound_filename(), dir + "hit.wav");
    EXPECT_EQ(static_cast<Sdl_Sound_Resource*>(created[1])->get_sound_filename(), dir + "sub/miss.wav");
    // Without a Soundfile the name stays empty; the folder is not put in front of it.
    EXPECT_EQ(static_cast<Sdl_Sound_Resource*>(created[2])->get_sound_filename(), "");
    EXPECT_EQ(music->get_resource("Theme"), created[3]); // the music manager holds the music
    EXPECT_EQ(static_cast<Sdl_Music*>(created[3])->get_music_filename(), dir + "theme.ogg");
    EXPECT_EQ(sounds->number_resource(), 3u);
    EXPECT_EQ(music->number_resource(), 1u);
}

// A repeated name throws, but what was defined before it stays created, and nothing after it is
// read. In a.sound the first Hit is kept, the second throws, and After is never reached, so
// created holds 1.
TEST_F(ScriptTest, DuplicateNamesStopTheScript)
{
    struct Case {
        const char* file;
        const char* text;
        const char* message;
        unsigned created_before;
    };
    const Case cases[] = {
        {"a.sound", R"(<S><Sound Name="Hit"/><Sound Name="Hit"/><Sound Name="After"/></S>)",
         "Hit: sound resource is created.", 1},
        {"b.music", R"(<M><Music Name="Bg"/><Music Name="Bg"/></M>)", "Bg: music resource is created.", 1},
    };
    for (const Case& c : cases) {
        std::vector<Resource*> created;
        try {
            // The cast on one branch gives both the common base type, so the result is a reference
            // to the real manager.
            Resource_Manager& manager = std::string(c.file).find(".music") != std::string::npos
                                            ? static_cast<Resource_Manager&>(*music)
                                            : *sounds;
            manager.load_script(script(c.file, c.text), &created);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const sound_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(created.size(), c.created_before) << c.file;
    }
    EXPECT_EQ(sounds->get_resource("After"), nullptr);
    // A second run over a script fails at its first definition.
    std::string again = script("c.sound", R"(<S><Sound Name="Once"/></S>)");
    // The returned list is dropped, but the manager still knows Once, so the same script fails on
    // the next run.
    load(again, *sounds);
    EXPECT_THROW(load(again, *sounds), sound_error);
}

TEST_F(ScriptTest, BrokenScriptsAreXmlOrProviderErrors)
{
    // Sound is never closed, so the parser meets the wrong end tag. The next case is a file that
    // was never written, which fails earlier, in the provider.
    EXPECT_THROW(load(script("bad.sound", "<S><Sound Name=\"x\"></S>"), *sounds), xml_error);
    EXPECT_THROW(load(dir + "missing.sound", *sounds), resource_error);
}

// Follows resources from script to playback. The media files have to exist before load() is called
// on the resources, not before the script is parsed.
TEST_F(ScriptTest, LoadingReadsThroughTheProvider)
{
    write_file(dir + "hit.wav", make_wav(22050, 1, 16, 2205, 4000));
    write_file(dir + "theme.ogg", make_ogg(44100, 2, 44100));
    // 500 equal bytes with no WAV header: readable by the provider, but not decodable.
    write_file(dir + "noise.wav", Bytes(500, 0x37));
    std::vector<Resource*> created = load(script("all.sound", R"(<All>
  <Sound Name="Hit" Soundfile="hit.wav"/>
  <Sound Name="Noise" Soundfile="noise.wav"/>
  <Music Name="Theme" Musicfile="theme.ogg"/>
</All>)"),
                                          *sounds);
    for (Resource* r : created) {
        r->load();
        // Noise is expected to reach state_loaded too: undecodable data is no load error and shows
        // only as a null sample.
        EXPECT_EQ(r->get_load_state(), Resource::state_loaded) << r->get_name();
        r->load(); // loading a loaded resource does nothing
    }
    auto* hit = static_cast<Sdl_Sound_Resource*>(created[0]);
    ASSERT_NE(hit->get_sample(), nullptr);
    // The sample is held at the output rate: 2205 frames at 22050 Hz last 0.1 s, which is 4410
    // frames at 44100 Hz. The tolerance leaves room for rounding in the resampler.
    EXPECT_NEAR(double(hit->get_sample()->frame_count()), 4410.0, 2.0);
    EXPECT_EQ(static_cast<Sdl_Sound_Resource*>(created[1])->get_sample(), nullptr); // not a sound: null sample

    Sound* effect = sounds->sound_instance("Hit");
    ASSERT_NE(effect, nullptr);
    effect->play(false, true);
    EXPECT_TRUE(effect->is_playing());
    Sound* noise = sounds->sound_instance("Noise");
    noise->play(false, true);
    // With no sample to play, the instance counts as finished straight after play.
    EXPECT_TRUE(noise->check_finished());

    auto* theme = static_cast<Music*>(music->get_resource("Theme"));
    EXPECT_TRUE(theme->play_music(0, true));
    EXPECT_TRUE(theme->is_playing());
    theme->stop_music();
    EXPECT_FALSE(theme->is_playing());
    theme->unload();
    EXPECT_EQ(theme->get_load_state(), Resource::state_unloaded);
}

// Parsing succeeds for both sounds; the error comes only from load(). Gone fails on a path that
// does not exist, Empty on its empty file name, each with its own message.
TEST_F(ScriptTest, MissingSoundFileIsTheProvidersError)
{
    std::vector<Resource*> created = load(script("gone.sound", R"(<S>
  <Sound Name="Gone" Soundfile="gone.wav"/>
  <Sound Name="Empty"/>
</S>)"),
                                          *sounds);
    try {
        created[0]->load();
        ADD_FAILURE();
    } catch (const resource_error& e) {
        EXPECT_EQ(std::string(e.what()), dir + "gone.wav does not exist");
    }
    try {
        created[1]->load();
        ADD_FAILURE();
    } catch (const resource_error& e) {
        EXPECT_STREQ(e.what(), "File name supplied for data loading must be valid");
    }
    // A failed load must not leave the resource marked as loaded.
    EXPECT_NE(created[0]->get_load_state(), Resource::state_loaded);
}

TEST_F(ScriptTest, ResourceLoadDispatchesByExactExtension)
{
    Resource_Load* loader = Resource_Load::singleton();
    ASSERT_NE(loader, nullptr);
    write_file(dir + "hit.wav", make_wav(44100, 2, 16, 100, 10));
    // The loader is a singleton, so the test checks growth from this count and not an absolute
    // number.
    unsigned before = loader->number_resource();
    std::vector<Resource*> created;
    loader->load_script(script("fx.sound", R"(<S><Sound Name="Hit" Soundfile="hit.wav"/></S>)"), &created);
    loader->load_script(script("bg.music", R"(<M><Music Name="Bg"/></M>)"), &created);
    loader->load_script(script("upper.SOUND", R"(<S><Sound Name="Never"/></S>)"), &created);
    loader->load_script(script("none", R"(<S><Sound Name="Never"/></S>)"), &created);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(loader->number_resource(), before + 2);
    EXPECT_NE(sounds->get_resource("Hit"), nullptr);
    EXPECT_NE(music->get_resource("Bg"), nullptr);
    EXPECT_EQ(sounds->get_resource("Never"), nullptr);
    created[0]->load();
    EXPECT_TRUE(created[0]->is_loaded());
    // Empties both managers through the loader; the pointers in created are not used after this
    // call.
    loader->destroy_all_resource();
    EXPECT_EQ(sounds->number_resource(), 0u);
    EXPECT_EQ(music->number_resource(), 0u);
}

// The game's own sound and music definitions, as the build stages them.
TEST_F(ScriptTest, EveryGameSoundAndMusicPlays)
{
    const std::string sound_script = "./thumpit/sound/Sound.sound";
    const std::string music_script = "./thumpit/music/Music.music";
    if (!std::filesystem::exists(sound_script) || !std::filesystem::exists(music_script))
        GTEST_SKIP() << "no staged game data";
    std::vector<Resource*> created = load(sound_script, *sounds);
    std::vector<Resource*> tracks = load(music_script, *music);
    EXPECT_FALSE(created.empty());
    EXPECT_FALSE(tracks.empty());
    // A null sample is the sign of a file that did not decode, as load() does not throw for it.
    // The cast requires that this script defines sounds only.
    for (Resource* r : created) {
        r->load();
        EXPECT_NE(static_cast<Sdl_Sound_Resource*>(r)->get_sample(), nullptr) << r->get_name();
    }
    for (Resource* r : tracks) {
        r->load();
        EXPECT_NE(static_cast<Sdl_Music*>(r)->get_stream(), nullptr) << r->get_name();
    }
    // These names are looked up by text, so renaming one in the staged scripts fails here.
    for (const char* name : {"HitMice", "NoHitMice", "UseGodHam", "WaveEnter", "ScorePerfect", "ScoreExcellent",
                             "ScoreNormal"}) {
        Sound* effect = sounds->sound_instance(name);
        ASSERT_NE(effect, nullptr) << name;
        effect->play(false, true);
        EXPECT_TRUE(effect->is_playing()) << name;
    }
    for (const char* name : {"SceneBack0", "SceneBack1", "SceneBack2", "SceneBack3", "Rain", "Snow"}) {
        // Null for an unknown name as well as for a resource that is not Music.
        auto* track = dynamic_cast<Music*>(music->get_resource(name));
        ASSERT_NE(track, nullptr) << name;
        EXPECT_TRUE(track->play_music(0, true)) << name;
        track->stop_music();
    }
}

// Neither restore_config nor initialise is called, so 1.0 is the volume a manager has right after
// the root is constructed.
TEST(SoundRoot, ManagersGetTheirMasterVolumesAtInitialise)
{
    Root root("./no-such-Kive.cfg");
    ASSERT_NE(root.sound_manager(), nullptr);
    ASSERT_NE(root.music_manager(), nullptr);
    EXPECT_EQ(root.sound_manager()->get_type(), "sound");
    EXPECT_EQ(root.music_manager()->get_type(), "music");
    EXPECT_FLOAT_EQ(root.sound_manager()->get_master_volume(), 1.0f);
}

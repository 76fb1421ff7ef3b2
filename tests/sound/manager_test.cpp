// Effects and music on managers whose mixers have no device: the test mixes
// by hand, so sounds end exactly when the test says.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kive;
using namespace sound_fixtures;

namespace {

// Builds a sample of interleaved stereo, two values per frame, that holds one constant level.
std::unique_ptr<Sound_Sample> flat_sample(std::size_t frames, std::int16_t value = 1000)
{
    return std::make_unique<Sound_Sample>(std::vector<std::int16_t>(frames * 2, value));
}

// Moves the mixer on by this many frames and drops the output. With Output::none no device pulls
// sound, so this is how time passes for the channels.
void run(Sound_Mixer& mixer, std::size_t frames)
{
    std::vector<std::int16_t> out(frames * 2);
    mixer.mix(out.data(), frames);
}

// The manager's clock in these tests, in milliseconds. It is a global because the tick source is a
// plain function, and SetUp() puts it back to 0 since it outlives a single test.
std::uint32_t fake_now = 0;
std::uint32_t fake_clock() { return fake_now; }

// An effect manager without a device, holding one sound of 44100 frames, a full second, and one of
// 100 frames that a short run() finishes.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now = 0;
        // Set before a sound is requested, so the once-a-second sweep follows fake_now and not the
        // real time.
        manager.set_tick_source(&fake_clock);
        long_sound = add("Long", flat_sample(44100));
        short_sound = add("Short", flat_sample(100));
    }

    // Creates the resource through the manager and gives it the sample without reading a file. The
    // pointer stays the manager's and ends with destroy_resource(). A null sample is accepted and
    // stands for a file that could not be decoded.
    Sdl_Sound_Resource* add(const std::string& name, std::unique_ptr<Sound_Sample> sample)
    {
        auto* r = static_cast<Sdl_Sound_Resource*>(manager.create_resource(name, 0));
        r->set_sample(std::move(sample));
        return r;
    }

    // The effect's mixer volume, read from the channel it plays on.
    int channel_volume(int channel) { return manager.mixer().volume(channel); }

    Sdl_Sound_Manager manager{Sound_Mixer::Output::none};
    Sdl_Sound_Resource* long_sound = nullptr;
    Sdl_Sound_Resource* short_sound = nullptr;
};

} // namespace

TEST(SoundVolume, MasterTimesVolumeTimes255Truncated)
{
    struct Case {
        float master, volume;
        int expected;
    };
    // The product is cut, not rounded: 0.5 x 0.5 x 255 is 63.75 and gives 63, and 0.1 x 0.1 x 255
    // is 2.55 and gives 2. Results outside the range are held to 0 and 255.
    for (const Case& c : {Case{1, 1, 255}, Case{0.8f, 0.5f, 102}, Case{0.5f, 0.5f, 63}, Case{0, 1, 0},
                          Case{0.1f, 0.1f, 2}, Case{2, 1, 255}, Case{-1, 1, 0}})
        EXPECT_EQ(mixer_volume(c.master, c.volume), c.expected) << c.master << " x " << c.volume;
}

TEST_F(EffectTest, ThirtyThreeEffectsInOneFrame)
{
    std::vector<Sound*> effects;
    for (int i = 0; i < 32; ++i) {
        Sound* s = manager.sound_instance("Long");
        ASSERT_NE(s, nullptr) << i;
        // The first argument is looping, the second says that the effect gives up its slot once
        // the sound has ended.
        s->play(false, true);
        EXPECT_TRUE(s->is_playing());
        effects.push_back(s);
    }
    // The 33rd request gets null, so callers have to test the pointer before they play.
    // find_free_channel() reports the same state by returning MAX_CHANNELS.
    EXPECT_EQ(manager.sound_instance("Long"), nullptr);
    EXPECT_EQ(manager.find_free_channel(), Sdl_Sound_Manager::MAX_CHANNELS);
    // Once one of them has finished, its slot is taken over.
    effects[5]->stop();
    effects[5]->finish();
    // The clock still stands at 0, so no sweep has run; the new effect takes the finished one's
    // slot and the count stays at 32. The pointer in effects[5] must not be used from here on.
    Sound* late = manager.sound_instance("Long");
    EXPECT_NE(late, nullptr);
    EXPECT_EQ(manager.number_instances(), 32);
}

TEST_F(EffectTest, ReleaseWhenDoneFreesTheSlotWhenTheSoundEnds)
{
    Sound* kept = manager.sound_instance("Short");
    kept->play(false, false);
    Sound* released = manager.sound_instance("Short");
    released->play(false, true);
    // 200 frames are more than the 100 of the short sound, so both effects have ended.
    run(manager.mixer(), 200);
    EXPECT_FALSE(kept->is_playing());
    EXPECT_FALSE(kept->check_finished()); // keeps its slot until finish()
    EXPECT_TRUE(released->check_finished());
    EXPECT_EQ(manager.find_free_channel(), 1); // the released one's slot
    // finish() is how the owner of a kept effect gives it up. Slot 0 is then free as well and is
    // reported first, being the lowest.
    kept->finish();
    EXPECT_EQ(manager.find_free_channel(), 0);
}

TEST_F(EffectTest, SweepOnceASecondDeletesFinishedEffects)
{
    // These take slots 0 to 3 and the long one takes slot 4, which makes five instances.
    for (int i = 0; i < 4; ++i)
        manager.sound_instance("Short")->play(false, true);
    Sound* playing = manager.sound_instance("Long");
    playing->play(false, true);
    // Ends the four short effects but uses up only 200 of the long sound's 44100 frames.
    run(manager.mixer(), 200);
    fake_now = 1000; // not more than a second: no sweep, the first free slot is reused
    ASSERT_NE(manager.sound_instance("Long"), nullptr);
    EXPECT_EQ(manager.number_instances(), 5);
    fake_now = 1001;
    // The sweep deletes the three finished effects left in slots 1 to 3 before the new one is
    // made: 5 - 3 + 1 = 3. The effect created at 1000 was not played, but that does not make it
    // finished, so it stays.
    ASSERT_NE(manager.sound_instance("Long"), nullptr);
    EXPECT_EQ(manager.number_instances(), 3); // the long one, the one from before, the new one
    EXPECT_TRUE(playing->is_playing());
}

TEST_F(EffectTest, VolumesReachTheChannel)
{
    // Set before the effect exists: a new effect starts with the manager's master volume.
    manager.set_master_volume(0.8f);
    Sound* s = manager.sound_instance("Long");
    EXPECT_FLOAT_EQ(s->get_master_volume(), 0.8f);
    s->set_volume(0.5f);
    s->play(false, true);
    int channel = Sound_Mixer::channel_number(0); // first free channel
    EXPECT_EQ(channel_volume(channel), 102);
    // A change of the master volume also reaches effects that are playing: 1.0 x 0.5 x 255 is
    // 127.5, cut to 127.
    manager.set_master_volume(1.0f);
    EXPECT_EQ(channel_volume(channel), 127);
    // Sets the master volume of this one effect; the manager's own value is not touched by the
    // call.
    s->set_master_volume(0.0f);
    EXPECT_EQ(channel_volume(channel), 0);
}

TEST_F(EffectTest, LoopingEffectOutlivesItsSample)
{
    Sound* s = manager.sound_instance("Short");
    s->play(true, true);
    // Ten times the sample's length, so without looping it would have ended long before.
    run(manager.mixer(), 1000);
    EXPECT_TRUE(s->is_playing());
    EXPECT_FALSE(s->check_finished());
    // A looping effect does not run out by itself; finish() both silences it and marks it
    // finished.
    s->finish();
    EXPECT_FALSE(s->is_playing());
    EXPECT_TRUE(s->check_finished());
}

TEST_F(EffectTest, StopAllSoundStopsEveryEffectAndFreesTheReleasedOnes)
{
    Sound* kept = manager.sound_instance("Long");
    kept->play(false, false);
    Sound* released = manager.sound_instance("Long");
    released->play(true, true);
    manager.stop_all_sound();
    EXPECT_FALSE(kept->is_playing());
    EXPECT_FALSE(released->is_playing());
    // Stopping alone does not finish a kept effect, so it holds its slot and can be played again.
    // The released one gives up its slot although it was looping.
    EXPECT_FALSE(kept->check_finished());
    EXPECT_TRUE(released->check_finished());
    kept->play(false, false); // a kept effect can play again
    EXPECT_TRUE(kept->is_playing());
}

TEST_F(EffectTest, UnknownOrUnplayableSoundsFailQuietly)
{
    EXPECT_EQ(manager.sound_instance("Nothing"), nullptr);
    add("Damaged", nullptr); // a file that did not decode leaves no sample
    // An unknown name gives null, but a known resource without a sample still gives an effect. Its
    // play() starts nothing, and as it was to be released when done, it counts as finished at
    // once.
    Sound* s = manager.sound_instance("Damaged");
    ASSERT_NE(s, nullptr);
    s->play(false, true);
    EXPECT_FALSE(s->is_playing());
    EXPECT_TRUE(s->check_finished());
}

TEST_F(EffectTest, DestroyingAResourceEndsItsEffects)
{
    Sound* s = manager.sound_instance("Long");
    s->play(false, false);
    // The effect object outlives its resource, so the test's pointer stays usable. It is finished
    // even though it was played as a kept effect, because its sound is gone.
    manager.destroy_resource("Long");
    EXPECT_FALSE(s->is_playing());
    EXPECT_TRUE(s->check_finished());
    s->play(false, false); // nothing left to play, and no crash
    EXPECT_FALSE(s->is_playing());
}

TEST_F(EffectTest, ReplacingTheSampleStopsItsChannels)
{
    Sound* s = manager.sound_instance("Long");
    s->play(false, true);
    // The mixer reads the frames straight from the sample it was given, so the channels on the old
    // sample have to stop before that sample goes away.
    long_sound->set_sample(flat_sample(10));
    EXPECT_FALSE(s->is_playing());
    long_sound->unload();
    EXPECT_EQ(long_sound->get_sample(), nullptr);
    EXPECT_EQ(long_sound->get_load_state(), Resource::state_unloaded);
}

TEST(SoundResources, StatesKindsAndDuplicateNames)
{
    Sdl_Sound_Manager sounds(Sound_Mixer::Output::none);
    Sdl_Music_Manager music(Sound_Mixer::Output::none);
    Resource* effect = sounds.create_resource("Hit", 0);
    Resource* track = music.create_resource("Theme", 0);
    EXPECT_EQ(effect->get_resource_type(), "sound");
    EXPECT_EQ(track->get_resource_type(), "muisc");
    // prepare() and unprepare() move the state without loading. After unprepare() the state is
    // state_unprepared and not the state_unloaded it started with.
    for (Resource* r : {effect, track}) {
        EXPECT_EQ(r->get_load_state(), Resource::state_unloaded);
        r->prepare();
        EXPECT_EQ(r->get_load_state(), Resource::state_prepared);
        r->unprepare();
        EXPECT_EQ(r->get_load_state(), Resource::state_unprepared);
    }
    struct Case {
        Resource_Manager* manager;
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{&sounds, "Hit", "Hit: sound resource is created."},
                          Case{&music, "Theme", "Theme: music resource is created."}}) {
        try {
            // A name can be used once per manager. The second attempt throws with the name in
            // front of the message and leaves the first resource in place, as the count of 1 below
            // confirms.
            c.manager->create_resource(c.name, 0);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const sound_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(sounds.number_resource(), 1u);
    EXPECT_EQ(sounds.get_type(), "sound");
    EXPECT_EQ(sounds.get_pattern(), "*.sound");
    EXPECT_EQ(music.get_type(), "music");
    EXPECT_EQ(music.get_pattern(), "*.music");
}

TEST(SoundResources, LoadWithoutRootThrows)
{
    Sdl_Sound_Manager sounds(Sound_Mixer::Output::none);
    Sdl_Music_Manager music(Sound_Mixer::Output::none);
    // load() needs the root object, which these tests do not create. That is why the other tests
    // fill their resources through set_sample() and load_from().
    for (Resource* r : {sounds.create_resource("a", 0), music.create_resource("b", 0)}) {
        try {
            r->load();
            ADD_FAILURE();
        } catch (const sound_error& e) {
            EXPECT_STREQ(e.what(), "root object has not been created!");
        }
    }
}

// ---------------------------------------------------------------- music

namespace {

// Copies the bytes into a heap array and hands that to the container, so the container does not
// depend on the life of the vector it came from.
Raw_Data_Container container_of(const Bytes& bytes)
{
    Raw_Data_Container c;
    auto* data = new unsigned char[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    c.set_data(data);
    c.set_size(static_cast<unsigned>(bytes.size()));
    return c;
}

// A music manager without a device and one loaded track of one second, which is 44100 frames at
// the mixer's rate.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = static_cast<Sdl_Music*>(manager.create_resource("Theme", 0));
        music->load_from(container_of(make_ogg(22050, 1, 22050))); // one second
    }

    int channel_volume() { return manager.mixer().volume(music->get_channel()); }

    Sdl_Music_Manager manager{Sound_Mixer::Output::none};
    Sdl_Music* music = nullptr;
};

} // namespace

TEST_F(MusicTest, PlayStopPauseResume)
{
    ASSERT_NE(music->get_stream(), nullptr);
    EXPECT_EQ(music->get_load_state(), Resource::state_loaded);
    EXPECT_FALSE(music->is_playing());
    ASSERT_TRUE(music->play_music(0, false));
    EXPECT_TRUE(music->is_playing());
    music->pause_music();
    // More than the whole track, yet a paused track does not move on; it is still at its start
    // when it is resumed.
    run(manager.mixer(), 50000);
    EXPECT_TRUE(music->is_playing()); // paused, not over
    music->resume_music();
    // 50000 frames go past the 44100 of the track, so without looping it ends within this run.
    run(manager.mixer(), 50000);
    EXPECT_FALSE(music->is_playing()); // played to its end
    ASSERT_TRUE(music->play_music(0, true));
    // More than four passes of the track; it would have stopped after the first if the loop
    // argument had no effect.
    run(manager.mixer(), 200000);
    EXPECT_TRUE(music->is_playing()); // looping
    music->stop_music();
    EXPECT_FALSE(music->is_playing());
}

TEST_F(MusicTest, VolumeAndMasterVolume)
{
    // Reaches the track loaded in SetUp() although it is not playing yet. The channel volume below
    // is then 0.8 x 0.5 x 255 = 102.
    manager.set_master_volume(0.8f);
    EXPECT_FLOAT_EQ(music->get_master_volume(), 0.8f);
    music->set_volume(0.5f);
    ASSERT_TRUE(music->play_music(0, true));
    EXPECT_EQ(channel_volume(), 102);
    // A music created later starts with the manager's master volume.
    auto* later = static_cast<Sdl_Music*>(manager.create_resource("Later", 0));
    EXPECT_FLOAT_EQ(later->get_master_volume(), 0.8f);
}

TEST_F(MusicTest, FadeOutStopsOnTheTenthUpdate)
{
    ASSERT_TRUE(music->play_music(0, true));
    music->fade_out(true, 0.1);
    // The volume starts at 1.0 and loses 0.1 with each update. Rounding leaves slightly less than
    // 0.1 after nine updates, which is still above 0, so the tenth one ends the fade and stops the
    // track.
    for (int i = 1; i <= 9; ++i) {
        manager.update();
        ASSERT_TRUE(music->is_playing()) << i;
        ASSERT_GT(music->get_volume(), 0.0f) << i;
    }
    EXPECT_EQ(channel_volume(), 25); // trunc(0.0999999 x 255)
    manager.update();
    EXPECT_FALSE(music->is_playing());
    EXPECT_EQ(music->get_volume(), 0.0f);
    manager.update(); // the fade is over
    EXPECT_EQ(music->get_volume(), 0.0f);
}

TEST_F(MusicTest, FadeOutWithoutStopKeepsPlayingSilently)
{
    ASSERT_TRUE(music->play_music(0, true));
    // Two steps of 0.5 take the volume from 1.0 to 0 and the third update changes nothing more.
    // Without the stop flag the track plays on at volume 0.
    music->fade_out(false, 0.5);
    for (int i = 0; i < 3; ++i)
        manager.update();
    EXPECT_TRUE(music->is_playing());
    EXPECT_EQ(channel_volume(), 0);
}

TEST_F(MusicTest, FadeInRisesToTheCeilingAndRestartsAStoppedTrack)
{
    ASSERT_TRUE(music->play_music(0, false));
    music->set_volume(0.0f);
    music->stop_music();
    // The track was stopped, so fade_in() starts it again, this time looping. The volume stays at
    // 0 until the first update.
    music->fade_in(0, 0.3, true);
    EXPECT_TRUE(music->is_playing()); // started again on its channel
    EXPECT_EQ(channel_volume(), 0);
    // Steps of 0.3 from 0; the fourth would reach 1.2 and is held at 1.0, and the fifth update
    // finds the fade over.
    for (float expected : {0.3f, 0.6f, 0.90000004f, 1.0f, 1.0f}) {
        manager.update();
        EXPECT_FLOAT_EQ(music->get_volume(), expected);
    }
    EXPECT_EQ(channel_volume(), 255);
    // More than twice the track's length. play_music() was called without looping, so the track
    // can still be playing only because of fade_in()'s argument.
    run(manager.mixer(), 100000); // fade_in's loop mode holds
    EXPECT_TRUE(music->is_playing());
}

TEST_F(MusicTest, PlayMusicEndsAFade)
{
    ASSERT_TRUE(music->play_music(0, true));
    music->fade_out(true, 0.1);
    manager.update();
    // One update has brought the volume to 0.9. Playing again cancels the fade but does not
    // restore the volume, so the next update leaves it at 0.9.
    ASSERT_TRUE(music->play_music(0, true));
    manager.update();
    EXPECT_FLOAT_EQ(music->get_volume(), 0.9f);
}

TEST_F(MusicTest, ManagerActsOnLoadedMusicOnly)
{
    // Created but not loaded: the manager passes it over when the master volume changes, so it
    // keeps its starting value.
    auto* idle = static_cast<Sdl_Music*>(manager.create_resource("Idle", 0));
    ASSERT_TRUE(music->play_music(0, true));
    manager.set_master_volume(0.5f);
    EXPECT_FLOAT_EQ(music->get_master_volume(), 0.5f);
    EXPECT_FLOAT_EQ(idle->get_master_volume(), 1.0f); // not loaded
    manager.stop_all_music();
    EXPECT_FALSE(music->is_playing());
}

TEST_F(MusicTest, UnloadClosesTheStream)
{
    ASSERT_TRUE(music->play_music(0, true));
    // Unloading a playing track also ends its channel, since the mixer would otherwise read from a
    // closed stream.
    music->unload();
    EXPECT_EQ(music->get_load_state(), Resource::state_unloaded);
    EXPECT_EQ(music->get_stream(), nullptr);
    EXPECT_FALSE(music->is_playing());
    EXPECT_FALSE(music->play_music(0, true));
}

TEST(MusicDamage, DamagedFileLeavesANullStream)
{
    Sdl_Music_Manager manager(Sound_Mixer::Output::none);
    auto* music = static_cast<Sdl_Music*>(manager.create_resource("Broken", 0));
    Bytes ogg = make_ogg(44100, 2, 4410);
    // Only the first 60 bytes remain, too few to open a stream.
    ogg.resize(60);
    music->load_from(container_of(ogg));
    // The state says loaded although nothing can be played, so it is get_stream() or the result of
    // play_music() that tells whether the music is usable.
    EXPECT_EQ(music->get_load_state(), Resource::state_loaded);
    EXPECT_EQ(music->get_stream(), nullptr);
    EXPECT_FALSE(music->play_music(0, true));
    EXPECT_FALSE(music->is_playing());
    // With a null stream these calls must simply do nothing; the test passes when they return.
    music->fade_in(0, 0.1, true);
    music->update();
    music->pause_music();
    music->resume_music();
    music->stop_music();
}

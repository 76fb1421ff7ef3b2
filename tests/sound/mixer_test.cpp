// The mixer on its own: decoding, channels, volumes, loops and streams, mixed
// into a buffer without a device (plus one run on the dummy device).
#include "KiveSoundMixer.h"

#include "sound_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <thread>

using kive::Sound_Mixer;
using kive::Sound_Sample;
using kive::Sound_Stream;
using namespace sound_fixtures;

namespace {

// A sample of `frames` stereo frames all holding `value`.
std::unique_ptr<Sound_Sample> flat_sample(std::size_t frames, std::int16_t value)
{
    return std::make_unique<Sound_Sample>(std::vector<std::int16_t>(frames * 2, value));
}

// Mixes a number of frames and returns them as interleaved left and right values. The buffer is
// filled with -1 first, so a mixer that left silent frames unwritten would show up as sound. The
// call also moves the playing channels on.
std::vector<std::int16_t> mix(Sound_Mixer& mixer, std::size_t frames)
{
    std::vector<std::int16_t> out(frames * 2, -1);
    mixer.mix(out.data(), frames);
    return out;
}

// Frames (counted from the start) that are not silent.
std::size_t loud_frames(const std::vector<std::int16_t>& out)
{
    // Keeps the position just past the last loud frame, so silence in between is counted too:
    // sound in frames 0 and 9 alone gives 10.
    std::size_t n = 0;
    for (std::size_t i = 0; i < out.size(); i += 2)
        if (out[i] != 0 || out[i + 1] != 0)
            n = i / 2 + 1;
    return n;
}

} // namespace

TEST(SoundSample, WavAtMixRateIsCopiedExactly)
{
    // Rate, channels and width already match the mixer's format, so the values have to come
    // through exactly. 300 stereo frames are 600 values.
    Bytes wav = make_wav(44100, 2, 16, 300, 1234);
    auto sample = Sound_Sample::from_memory(wav.data(), wav.size());
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->frame_count(), 300u);
    for (std::size_t i = 0; i < 600; ++i)
        ASSERT_EQ(sample->frames()[i], 1234) << i;
}

// One input format for the decoding test. bits matters for wav alone; the ogg cases leave it at 0.
struct Layout_Case {
    const char* kind;
    int rate, channels, bits, frames;
};

class SoundSampleLayout : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(SoundSampleLayout, DecodesToMixRateStereo)
{
    const Layout_Case& c = GetParam();
    Bytes bytes = std::string(c.kind) == "wav" ? make_wav(c.rate, c.channels, c.bits, c.frames, 8000)
                                               : make_ogg(c.rate, c.channels, c.frames);
    auto sample = Sound_Sample::from_memory(bytes.data(), bytes.size());
    ASSERT_TRUE(sample);
    // The length scales with the rate: 2205 frames at 22050 Hz become 4410, and 4800 at 48000 Hz
    // become 4410 as well. Two frames of tolerance cover the resampler's rounding.
    double expected = double(c.frames) * 44100.0 / c.rate;
    EXPECT_NEAR(double(sample->frame_count()), expected, 2.0);
    if (std::string(c.kind) == "wav") { // a flat signal stays flat through the resampler
        // frames() points to single values, two per frame, so adding the frame count goes halfway
        // through the sample, away from the edges where a resampler may ring.
        const std::int16_t* mid = sample->frames() + sample->frame_count(); // the middle frame
        // The tolerance also leaves room for the 8-bit case, where one step is 256 in 16-bit
        // values.
        EXPECT_NEAR(mid[0], 8000, 300);
        EXPECT_EQ(mid[0], mid[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SoundSampleLayout,
                         ::testing::Values(Layout_Case{"wav", 22050, 1, 16, 2205}, Layout_Case{"wav", 11025, 1, 8, 1000},
                                           Layout_Case{"wav", 48000, 2, 16, 4800},
                                           Layout_Case{"ogg", 44100, 2, 0, 8820}, Layout_Case{"ogg", 22050, 1, 0, 4410}),
                         [](const ::testing::TestParamInfo<Layout_Case>& info) {
                             // gtest accepts letters, digits and underscores in these names and
                             // needs them to be unique; the first case becomes wav_22050_1ch_16.
                             const Layout_Case& c = info.param;
                             return std::string(c.kind) + "_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) +
                                    "ch_" + std::to_string(c.bits);
                         });

TEST(SoundSample, MonoWavFillsBothSides)
{
    Bytes wav = make_wav(44100, 1, 16, 50, -700);
    auto sample = Sound_Sample::from_memory(wav.data(), wav.size());
    ASSERT_TRUE(sample);
    ASSERT_EQ(sample->frame_count(), 50u);
    // The one channel is copied to left and right at full level; it is not split between them.
    EXPECT_EQ(sample->frames()[0], -700);
    EXPECT_EQ(sample->frames()[1], -700);
}

TEST(SoundMixer, VolumeScalesAndChannelsAdd)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(1000, 1000);
    // play_sample() returns a handle, not a plain channel number; channel_number() takes the
    // channel out of it.
    int a = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    EXPECT_EQ(Sound_Mixer::channel_number(a), 0);
    EXPECT_EQ(mix(mixer, 1)[0], 1000);
    mixer.set_volume(a, 102);
    EXPECT_EQ(mixer.volume(a), 102);
    // 1000 x 102 / 255 = 400. The single-frame mixes use up only a few of the sample's 1000
    // frames, so the channel plays throughout.
    EXPECT_EQ(mix(mixer, 1)[0], 400);
    mixer.set_volume(a, 0);
    EXPECT_EQ(mix(mixer, 1)[0], 0);
    mixer.set_volume(a, 999); // clamped to full volume
    EXPECT_EQ(mixer.volume(a), 255);
    int b = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    EXPECT_EQ(Sound_Mixer::channel_number(b), 1);
    // Both channels are at full volume, so 1000 + 1000 comes out. Index 1 is the right side of the
    // frame.
    EXPECT_EQ(mix(mixer, 1)[1], 2000);
}

TEST(SoundMixer, LoudChannelsClipInsteadOfWrapping)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto loud = flat_sample(10, 30000);
    auto quiet = flat_sample(10, -30000);
    // 32 channels of 30000 add up to 960000, far beyond 16 bits. The sum has to be held at 32767;
    // cutting it to 16 bits would give noise.
    for (int i = 0; i < 32; ++i)
        mixer.play_sample(i, loud.get());
    EXPECT_EQ(mix(mixer, 1)[0], 32767);
    // Playing on a given channel replaces what is there, so no loud sample is left to cancel out
    // the negative ones.
    for (int i = 0; i < 32; ++i)
        mixer.play_sample(i, quiet.get());
    EXPECT_EQ(mix(mixer, 1)[0], -32768);
}

TEST(SoundMixer, SampleFinishesAndFreesItsChannel)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(100, 500);
    int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    // 64 of the 100 frames are mixed here, which leaves 36 for the next buffer; the other 28
    // frames there must be written as silence. Index 127 is the last value of those 64 frames.
    EXPECT_EQ(loud_frames(mix(mixer, 64)), 64u);
    EXPECT_TRUE(mixer.is_playing(ch));
    auto tail = mix(mixer, 64);
    EXPECT_EQ(loud_frames(tail), 36u);
    EXPECT_EQ(tail[127], 0);
    EXPECT_FALSE(mixer.is_playing(ch));
    // The finished sound's channel is the lowest free one again, so the next sound gets it.
    EXPECT_EQ(Sound_Mixer::channel_number(mixer.play_sample(Sound_Mixer::any_channel, sample.get())),
              Sound_Mixer::channel_number(ch));
}

TEST(SoundMixer, SampleEndingOnTheBufferEdgeIsOverAtOnce)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(100, 500);
    int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    // Takes exactly the sample's 100 frames. The channel must be over within this call, and not
    // only when a later mix finds nothing left to read.
    mix(mixer, 100);
    EXPECT_FALSE(mixer.is_playing(ch));
}

TEST(SoundMixer, LoopingSampleKeepsPlaying)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(100, 500);
    int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    mixer.set_loop(ch, true);
    // Ten passes of the sample with no silent frame where one runs into the next.
    EXPECT_EQ(loud_frames(mix(mixer, 1000)), 1000u);
    EXPECT_TRUE(mixer.is_playing(ch));
    mixer.set_loop(ch, false); // the current pass is the last
    mix(mixer, 100);
    EXPECT_FALSE(mixer.is_playing(ch));
}

TEST(SoundMixer, StopSilencesAndPauseHolds)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(100, 500);
    int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    // 40 frames are played before the pause and 60 are left. The 500 frames mixed while paused
    // must not use them up.
    mix(mixer, 40);
    mixer.set_paused(ch, true);
    EXPECT_EQ(loud_frames(mix(mixer, 500)), 0u);
    EXPECT_TRUE(mixer.is_playing(ch)); // paused is still playing
    mixer.set_paused(ch, false);
    EXPECT_EQ(loud_frames(mix(mixer, 100)), 60u); // resumed where it stopped
    // The first sound has ended by now, so this starts a new one and takes its new handle for the
    // stop test.
    ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    mixer.stop(ch);
    EXPECT_FALSE(mixer.is_playing(ch));
    EXPECT_EQ(loud_frames(mix(mixer, 10)), 0u);
}

TEST(SoundMixer, ChannelChoice)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(100, 500);
    // There is nothing to play, so no channel is used; the next loop still starts at channel 0.
    EXPECT_EQ(mixer.play_sample(Sound_Mixer::any_channel, nullptr), -1);
    // Free channels are given out from the lowest number upwards. Once the 32 are taken, a request
    // for a free one gets -1 and does not push out a sound that is playing.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(Sound_Mixer::channel_number(mixer.play_sample(Sound_Mixer::any_channel, sample.get())), i);
    EXPECT_EQ(mixer.play_sample(Sound_Mixer::any_channel, sample.get()), -1);
    // A given channel is taken over.
    EXPECT_EQ(Sound_Mixer::channel_number(mixer.play_sample(7, sample.get())), 7);
    // Invalid numbers are ignored: playing returns -1, and the other calls have no effect and do
    // not crash.
    for (int bad : {-2, -100}) {
        EXPECT_EQ(mixer.play_sample(bad, sample.get()), -1);
        mixer.stop(bad);
        mixer.set_volume(bad, 3);
        EXPECT_FALSE(mixer.is_playing(bad));
    }
    // Frees one channel in the middle; it is then the only free one, so the next sound has to land
    // there.
    mixer.stop(5);
    EXPECT_EQ(Sound_Mixer::channel_number(mixer.play_sample(Sound_Mixer::any_channel, sample.get())), 5);
}

TEST(SoundMixer, OutdatedHandleNoLongerReachesTheChannel)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto sample = flat_sample(10, 500);
    int first = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    mix(mixer, 10); // ends
    // The same channel but a different handle, since a handle also tells which sound on that
    // channel it belongs to.
    int second = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    ASSERT_EQ(Sound_Mixer::channel_number(first), Sound_Mixer::channel_number(second));
    ASSERT_NE(first, second);
    EXPECT_FALSE(mixer.is_playing(first));
    // Calls with the old handle must not touch the new sound. Otherwise the owner of an effect
    // that has ended could silence whatever took over its channel.
    mixer.set_volume(first, 10);
    mixer.stop(first);
    EXPECT_TRUE(mixer.is_playing(second));
    EXPECT_EQ(mixer.volume(second), 255);
    // The bare channel number reaches whatever plays there.
    EXPECT_TRUE(mixer.is_playing(Sound_Mixer::channel_number(second)));
}

TEST(SoundMixer, ReleasingASampleStopsItsChannels)
{
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    auto a = flat_sample(100, 500);
    auto b = flat_sample(100, 500);
    mixer.play_sample(0, a.get());
    mixer.play_sample(1, b.get());
    mixer.play_sample(2, a.get());
    // To be called before a sample is destroyed, as the channels read from it directly. Both
    // channels on this sample stop, while the one on the other sample goes on.
    mixer.release(a.get());
    EXPECT_FALSE(mixer.is_playing(0));
    EXPECT_TRUE(mixer.is_playing(1));
    EXPECT_FALSE(mixer.is_playing(2));
}

TEST(SoundStream, PlaysToItsEnd)
{
    Bytes ogg = make_ogg(44100, 2, 22050);
    auto stream = Sound_Stream::from_memory(ogg.data(), ogg.size());
    ASSERT_TRUE(stream);
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    int ch = mixer.play_stream(Sound_Mixer::any_channel, stream.get());
    ASSERT_EQ(Sound_Mixer::channel_number(ch), 0);
    std::size_t heard = 0, mixed = 0;
    // Mixes in blocks of 1000 until the stream reports its end. The limit of 100000 frames keeps a
    // stream that does not end from hanging the test.
    while (mixer.is_playing(ch) && mixed < 100000) {
        auto out = mix(mixer, 1000);
        heard += loud_frames(out) > 0 ? loud_frames(out) : 0;
        mixed += 1000;
    }
    EXPECT_FALSE(mixer.is_playing(ch));
    // The end falls inside a block, so 22050 frames take 23 blocks, or 23000 frames; the tolerance
    // is one block.
    EXPECT_NEAR(double(mixed), 22050.0, 1000.0);
    EXPECT_GT(heard, 20000u);
}

TEST(SoundStream, LoopsAndRestartsFromTheTop)
{
    Bytes ogg = make_ogg(22050, 1, 2205);
    auto stream = Sound_Stream::from_memory(ogg.data(), ogg.size());
    ASSERT_TRUE(stream);
    Sound_Mixer mixer(Sound_Mixer::Output::none);
    // For a stream, looping is set on the stream itself and can be set before it plays; for a
    // sample it is set on the channel with set_loop().
    mixer.set_stream_loop(stream.get(), true);
    int ch = mixer.play_stream(3, stream.get());
    ASSERT_EQ(Sound_Mixer::channel_number(ch), 3);
    mix(mixer, 20000); // five times its length
    EXPECT_TRUE(mixer.is_playing(ch));
    // Playing it again moves it: one stream, one read position.
    mixer.set_stream_loop(stream.get(), false);
    // A stream has a single read position and cannot feed two channels. Playing it again ends
    // channel 3, rewinds the stream and uses the lowest free channel.
    int again = mixer.play_stream(Sound_Mixer::any_channel, stream.get());
    EXPECT_EQ(Sound_Mixer::channel_number(again), 0);
    EXPECT_FALSE(mixer.is_playing(3));
    mix(mixer, 3000);
    EXPECT_TRUE(mixer.is_playing(again)); // started from the top: 4410 frames long
    // 6000 frames in total are more than the 4410 of one pass, so the stream has ended now that
    // looping is off.
    mix(mixer, 3000);
    EXPECT_FALSE(mixer.is_playing(again));
}

TEST(SoundStream, WavStreamsToo)
{
    Bytes wav = make_wav(44100, 2, 16, 5000, 321);
    auto stream = Sound_Stream::from_memory(wav.data(), wav.size());
    ASSERT_TRUE(stream);
    std::vector<std::int16_t> out(6000 * 2);
    // read() counts frames, not values, and returns fewer than asked for when the stream runs out.
    // 5000 frames fill 10000 values, so index 9999 is the last one written.
    EXPECT_EQ(stream->read(out.data(), 6000), 5000u);
    EXPECT_EQ(out[9999], 321);
    // At the end further reads give 0 until rewind() sets the stream back to its start.
    EXPECT_EQ(stream->read(out.data(), 6000), 0u);
    EXPECT_TRUE(stream->rewind());
    EXPECT_EQ(stream->read(out.data(), 100), 100u);
}

// Damaged files: every loader answers null and nothing crashes.
TEST(SoundDamage, BadBytesGiveNoSampleAndNoStream)
{
    Bytes wav = make_wav(44100, 2, 16, 1000, 100);
    Bytes ogg = make_ogg(44100, 2, 4410);
    std::vector<Bytes> bad = {
        {},
        {'R', 'I', 'F', 'F'},
        Bytes(wav.begin(), wav.begin() + 30),  // cut inside the format chunk
        Bytes(ogg.begin(), ogg.begin() + 40),  // cut inside the first page
        Bytes(ogg.begin(), ogg.begin() + 200), // headers incomplete
        Bytes(1000, 0xAB),
    };
    Bytes bad_format = wav;
    bad_format[20] = 0x55; // unknown encoding
    bad.push_back(bad_format);
    Bytes no_channels = wav;
    // In the common WAV header this is the low byte of the channel count, which becomes 0; a
    // loader that divided by it would crash.
    no_channels[22] = 0;
    bad.push_back(no_channels);
    // The sample and the stream loader are tried on the same bytes, as both have to refuse them.
    // The first entry is empty, so its size is 0 and its pointer may be null.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(Sound_Sample::from_memory(bad[i].data(), bad[i].size())) << i;
        EXPECT_FALSE(Sound_Stream::from_memory(bad[i].data(), bad[i].size())) << i;
    }
}

TEST(SoundDamage, CorruptOggBodyDecodesWhatItCan)
{
    Bytes ogg = make_ogg(44100, 2, 44100);
    // Changes every seventh byte of the second half. The headers at the front stay whole, so the
    // file can still be opened and the damage is met while decoding.
    for (std::size_t i = ogg.size() / 2; i < ogg.size(); i += 7)
        ogg[i] ^= 0x5A;
    auto sample = Sound_Sample::from_memory(ogg.data(), ogg.size());
    if (sample) {
        // Whether anything can be decoded is left open. What comes out may exceed the 44100
        // encoded frames by 4096 at the most.
        EXPECT_LE(sample->frame_count(), 44100u + 4096u);
    }
    auto stream = Sound_Stream::from_memory(ogg.data(), ogg.size());
    if (stream) {
        Sound_Mixer mixer(Sound_Mixer::Output::none);
        mixer.set_stream_loop(stream.get(), true);
        int ch = mixer.play_stream(Sound_Mixer::any_channel, stream.get());
        // More than twice the original length, so a looping stream is rewound and meets the damage
        // again; the mix has to return even then.
        mix(mixer, 100000);
        (void)ch;
    }
}

TEST(SoundDevice, DummyDevicePlaysSoundsToTheirEnd)
{
    Sound_Mixer mixer; // SDL_AUDIODRIVER=dummy in the test environment
    EXPECT_STRNE(mixer.driver_name(), "");
    auto sample = flat_sample(441, 100); // 10 ms
    // Here the device asks for the sound on its own and nothing calls mix(), so the end of the 441
    // frames can only be waited for.
    int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
    ASSERT_GE(ch, 0);
    // The five seconds are a limit, not the expected time; with a device that has stalled, the
    // test fails and does not hang.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer.is_playing(ch) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(mixer.is_playing(ch));
}

// Files the fuzzer found: a data chunk declaring 4 GB in a 92-byte file
// (plays the bytes it really holds), and a rate six times the mixer's.
TEST(SoundDamage, FoundByFuzzing)
{
    struct Case {
        const char* file;
        bool playable;
    };
    for (const Case& c : {Case{"huge_data_chunk.wav", true}, Case{"high_rate.wav", true}}) {
        std::ifstream in(std::string(TEST_FIXTURES_DIR) + "/sound/fixtures/" + c.file, std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as a function
        // declaration.
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fixture that is missing or cannot be opened gives no bytes, which would otherwise look
        // like a decoding failure.
        ASSERT_FALSE(bytes.empty()) << c.file;
        auto sample = Sound_Sample::from_memory(bytes.data(), bytes.size());
        EXPECT_EQ(sample != nullptr, c.playable) << c.file;
        if (sample) {
            // Less than one second of sound: the length has to follow from the bytes present, not
            // from the size the header declares.
            EXPECT_LT(sample->frame_count(), 44100u) << c.file;
        }
        auto stream = Sound_Stream::from_memory(bytes.data(), bytes.size());
        if (stream) {
            Sound_Mixer mixer(Sound_Mixer::Output::none);
            mixer.set_stream_loop(stream.get(), true);
            mixer.play_stream(Sound_Mixer::any_channel, stream.get());
            mix(mixer, 20000);
        }
    }
}

TEST(SoundDevice, FallsBackToTheDummyDriverWhenNoDeviceOpens)
{
    const char* configured = std::getenv("SDL_AUDIODRIVER");
    // A copy, because setenv() below may invalidate the pointer that getenv() returned.
    std::string saved = configured ? configured : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        // The mixer lives in this inner scope, so it opens with the bad driver name set and is
        // closed before the environment is put back.
        Sound_Mixer mixer;
        // The named driver does not exist, so the mixer must have opened the dummy one by itself.
        // Sounds then still reach their end, and code that waits for that does not wait forever.
        EXPECT_STREQ(mixer.driver_name(), "dummy");
        auto sample = flat_sample(441, 100);
        int ch = mixer.play_sample(Sound_Mixer::any_channel, sample.get());
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mixer.is_playing(ch) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(mixer.is_playing(ch)); // sounds still end
    }
    // A variable that was not set is removed again and not left empty, so later tests in this
    // process find the environment as it was.
    if (configured)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
}

// The staged sounds and music: playable formats, sensible lengths, not silent.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The peak is a fraction of full scale, from 0 to 1.
struct Wav_Info {
    int channels = 0, rate = 0, bits = 0;
    double seconds = 0, peak = 0;
};

// Accepts just the plain layout, a 44-byte header with the data chunk straight after the format; a
// file with another chunk between them is refused. On failure some fields may already be filled,
// so info counts only when the result is true.
bool read_wav(const std::string& path, Wav_Info& info)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested first, as the reads at fixed offsets below go up to byte 43. A file that
    // cannot be opened yields no bytes and is refused here too.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ")
        return false;
    // WAV numbers are little-endian; putting them together byte by byte gives the same result on
    // any host.
    auto u16 = [&](size_t o) { return int(b[o] | (b[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return uint32_t(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (uint32_t(b[o + 3]) << 24)); };
    if (u16(20) != 1) return false;  // PCM
    info.channels = u16(22);
    info.rate = int(u32(24));
    info.bits = u16(34);
    uint32_t data = u32(40);
    if (std::string(b.begin() + 36, b.begin() + 40) != "data" || 44 + data > b.size() || info.bits != 16) return false;
    // Two bytes a sample for each channel: 176400 bytes of stereo at 44100 Hz make 176400 / 4 /
    // 44100 = 1 second.
    info.seconds = double(data) / (2 * info.channels) / info.rate;
    // Channels are interleaved, so the peak covers them all. The cast to int16_t brings back the
    // sign: 0xFFFF is -1, not 65535.
    for (size_t i = 44; i + 1 < 44 + data; i += 2)
        info.peak = std::max(info.peak, std::fabs(int16_t(u16(i)) / 32768.0));
    return true;
}

}  // namespace

// The paths are relative, so the program has to run from the folder that holds the staged thumpit
// tree.
TEST(Data_Audio, SoundEffectsArePcmWavesOfAFewSeconds)
{
    for (const char* name : {"HitMice", "NoHitMice", "UseGodHam", "WaveEnter", "ScorePerfect", "ScoreExcellent",
                             "ScoreNormal", "ButtonClick", "ButtonOver"}) {
        Wav_Info w;
        ASSERT_TRUE(read_wav(std::string("thumpit/sound/") + name + ".wav", w)) << name;
        EXPECT_EQ(w.rate, 44100) << name;
        EXPECT_GT(w.seconds, 0.03) << name;
        EXPECT_LT(w.seconds, 3.0) << name;
        EXPECT_GT(w.peak, 0.2) << name;
        EXPECT_LT(w.peak, 1.0) << name;  // headroom, never clipped
    }
}

TEST(Data_Audio, MusicTracksAreStereoLoopsOfTwentyToFortySeconds)
{
    for (const char* name : {"SceneBack0", "SceneBack1", "SceneBack2", "SceneBack3", "Rain", "Snow"}) {
        std::string path = std::string("thumpit/music/") + name + ".ogg";
        OggVorbis_File vf;
        // An ASSERT, because everything below needs an open stream.
        ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0) << path;
        vorbis_info* vi = ov_info(&vf, -1);
        EXPECT_EQ(vi->channels, 2) << name;
        EXPECT_EQ(vi->rate, 44100) << name;
        double seconds = ov_time_total(&vf, -1);
        EXPECT_GE(seconds, 20.0) << name;
        EXPECT_LE(seconds, 40.0) << name;
        // loud enough all the way through: no silent stretch of a whole second
        float** pcm;
        int section;
        long got;
        // Sum of the squares of the first channel over the current second. Its mean square root is
        // the loudness that is compared with 0.02.
        double window = 0;
        long frames = 0, quiet_seconds = 0;
        while ((got = ov_read_float(&vf, &pcm, 4096, &section)) > 0)
            for (long i = 0; i < got; ++i) {
                window += pcm[0][i] * pcm[0][i];
                // Frames are counted across reads, so a window spans many blocks of at most 4096.
                // Each full 44100 frames closes one window; a shorter rest at the end is not
                // judged.
                if (++frames % 44100 == 0) {
                    if (std::sqrt(window / 44100) < 0.02) ++quiet_seconds;
                    window = 0;
                }
            }
        EXPECT_EQ(quiet_seconds, 0) << name;
        ov_clear(&vf);
    }
}

// KiveSoundMixer: the engine's own software mixer. Sound files (WAV or Ogg
// Vorbis) held in memory become samples, decoded once to the mixer's format,
// or streams, decoded bit by bit while they play. Thirty-two numbered
// channels each play one sample or stream with a volume of 0..255, a loop
// mode and a pause flag. The mixer feeds an SDL audio device from SDL's audio
// thread, or mixes on request into a caller's buffer when it has no device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kive {

class Pcm_Source;
class Pcm_Converter;

/// The mixer's output format: rate and channels of 16-bit samples.
// The format everything is mixed in: 44100 frames a second, two channels
// interleaved left then right, signed 16-bit native-endian samples.
struct Mix_Format {
    static constexpr int rate = 44100;
    static constexpr int channels = 2;
};

/// A sound decoded once into the mixer's format, ready to play on any channel.
// A sound decoded completely at load time. Immutable once created, so the
// audio thread reads it without a lock.
class Sound_Sample {
public:
    // Decodes a WAV or Ogg Vorbis file held in memory. Answers null for bytes
    // that are not a playable sound; never throws on bad data.
    static std::unique_ptr<Sound_Sample> from_memory(const void* bytes, std::size_t size);

    // Builds a sample from frames already in the mixer's format (tests and
    // generated sounds).
    explicit Sound_Sample(std::vector<std::int16_t> interleaved_frames);

    std::size_t frame_count() const { return pcm_.size() / Mix_Format::channels; }
    const std::int16_t* frames() const { return pcm_.data(); }

    // Longest sound accepted as a sample (ten minutes): a small damaged or
    // hostile file must not decode into gigabytes.
    static constexpr std::size_t max_frames = std::size_t(Mix_Format::rate) * 600;

private:
    std::vector<std::int16_t> pcm_;
};

/// A sound decoded bit by bit while it plays, for long music tracks.
// A sound decoded while it plays, from bytes that the caller keeps alive
// until the stream is destroyed. Only the mixer reads it once it plays.
class Sound_Stream {
public:
    // Opens a WAV or Ogg Vorbis file held in memory. The bytes are not copied
    // and must outlive the stream. Answers null for bytes that are not a
    // playable sound.
    static std::unique_ptr<Sound_Stream> from_memory(const void* bytes, std::size_t size);
    ~Sound_Stream();
    Sound_Stream(const Sound_Stream&) = delete;
    Sound_Stream& operator=(const Sound_Stream&) = delete;

    // Produces up to `frames` frames in the mixer's format; fewer only at the
    // end of the sound (or where the data is damaged), 0 once it has ended.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Goes back to the first frame. False when the data cannot be re-read.
    bool rewind();

private:
    Sound_Stream(std::unique_ptr<Pcm_Source> source, std::unique_ptr<Pcm_Converter> converter);
    friend class Sound_Mixer;

    std::unique_ptr<Pcm_Source> source_;
    std::unique_ptr<Pcm_Converter> converter_;
    bool loop_ = false; // the stream's own loop mode; read and written under the mixer's lock
};

/// The engine's software mixer: 32 numbered channels of samples and streams with volume, looping
/// and pause, mixed onto one SDL audio device.
class Sound_Mixer {
public:
    static constexpr int channel_count = 32;
    static constexpr int any_channel = -1; // "play on the first free channel"
    static constexpr int max_volume = 255;

    enum class Output {
        device, // an SDL audio device (falling back to SDL's dummy driver)
        none    // no device: nothing plays until the owner calls mix()
    };

    explicit Sound_Mixer(Output output = Output::device);
    ~Sound_Mixer();
    Sound_Mixer(const Sound_Mixer&) = delete;
    Sound_Mixer& operator=(const Sound_Mixer&) = delete;

    // The SDL audio driver the mixer plays through ("dummy" after the
    // fallback), or empty without a device.
    const char* driver_name() const { return driver_; }

    // Channels are addressed by handles. The low five bits of a handle are
    // the channel number, the bits above count the plays on that channel, so
    // a handle kept after its sound ended no longer reaches the sound that
    // took the channel over. A plain channel number 0..31 (count 0) reaches
    // whatever plays on the channel.
    static int channel_number(int handle) { return handle < 0 ? -1 : handle % channel_count; }

    // Starts a sample or a stream on the given channel (stopping what played
    // there) or, with any_channel, on the lowest-numbered free one. A channel
    // starts at full volume, unpaused; a sample starts without looping, a
    // stream from its first frame in its own loop mode. Answers the handle of
    // the channel used, or -1 (null sound, negative channel, no free one).
    int play_sample(int channel, const Sound_Sample* sample);
    int play_stream(int channel, Sound_Stream* stream);

    // Channel operations; a negative or outdated handle is ignored.
    void set_loop(int channel, bool loop);
    void set_volume(int channel, int volume); // clamped to 0..255
    void set_paused(int channel, bool paused);
    void stop(int channel);
    // True while the channel holds a sound that has not ended or been
    // stopped; a paused channel is still playing.
    bool is_playing(int channel) const;
    int volume(int channel) const; // 0 for an idle or outdated channel

    // A stream's loop mode; also applies to the channel it plays on.
    void set_stream_loop(Sound_Stream* stream, bool loop);

    // Stops every channel that plays this sample or stream, so that it can
    // be destroyed safely.
    void release(const Sound_Sample* sample);
    void release(const Sound_Stream* stream);

    // Mixes the next `frames` frames of every channel into `out` (interleaved
    // stereo, overwritten). Called from the device's thread, or by the owner
    // of a mixer without a device.
    void mix(std::int16_t* out, std::size_t frames);

private:
    struct Channel {
        const Sound_Sample* sample = nullptr;
        Sound_Stream* stream = nullptr;
        std::size_t position = 0; // next frame of the sample
        int volume = max_volume;
        bool loop = false;
        bool paused = false;
        std::uint32_t plays = 0; // plays so far, the upper part of the handle
        bool active() const { return sample || stream; }
        void clear()
        {
            std::uint32_t kept = plays;
            *this = Channel();
            plays = kept;
        }
    };
    struct Device;

    // With lock_ held: the channel a play goes to, and the live channel a
    // handle reaches (null when outdated or out of range).
    int claim_channel(int channel);
    int start(int index);
    Channel* reach(int handle);
    const Channel* reach(int handle) const;
    void mix_sample(Channel& c, std::int32_t* acc, std::size_t frames);
    void mix_stream(Channel& c, std::int32_t* acc, std::size_t frames);

    // The channel table is the only state the audio thread shares with the
    // caller's thread; lock_ guards it (and the streams it plays).
    mutable std::mutex lock_;
    Channel channels_[channel_count];
    std::vector<std::int32_t> accumulator_;
    std::vector<std::int16_t> scratch_;

    const char* driver_ = "";
    std::unique_ptr<Device> device_;
};

} // namespace kive

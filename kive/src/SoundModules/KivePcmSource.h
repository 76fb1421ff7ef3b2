// KivePcmSource: decoders that turn a sound file held in memory into raw PCM
// in the file's own format, and the converter that brings that PCM to the
// mixer's format. WAV files go through SDL's loader, Ogg Vorbis files through
// vorbisfile reading the bytes in place.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kive {

// Raw PCM from one sound file, in the format it was stored in.
class Pcm_Source {
public:
    virtual ~Pcm_Source() = default;

    // Fills up to `capacity` bytes with whole frames. Answers the byte count,
    // 0 at the end of the sound, or -1 where the data cannot be decoded.
    virtual int read(std::uint8_t* out, int capacity) = 0;
    virtual bool rewind() = 0;

    SDL_AudioFormat format() const { return format_; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    int frame_bytes() const { return SDL_AUDIO_BITSIZE(format_) / 8 * channels_; }

protected:
    SDL_AudioFormat format_ = AUDIO_S16SYS;
    int channels_ = 0;
    int rate_ = 0;
};

// Opens the bytes as Ogg Vorbis when they start with an Ogg page, else as
// WAV. Null when neither decoder accepts them. Ogg bytes are read in place
// and must outlive the source; WAV data is copied out at once.
std::unique_ptr<Pcm_Source> open_pcm_source(const void* bytes, std::size_t size);

// Says once, on standard error and through the check reports (the game's
// log), that a sound or music file holds nothing the mixer can decode: it
// stays silent, and the player should know which file is to blame.
void report_undecodable(const std::string& file_name, const char* source);

// Converts a source's PCM to the mixer's format as it is pulled: SDL maps
// the sample format and the channels, and a linear resampler of our own
// brings the rate to the mixer's (SDL 2's stream resampler drops the tail of
// a sound when it is fed in pieces).
class Pcm_Converter {
public:
    // Null when SDL cannot convert from the source's format.
    static std::unique_ptr<Pcm_Converter> create(const Pcm_Source& source);
    ~Pcm_Converter();
    Pcm_Converter(const Pcm_Converter&) = delete;
    Pcm_Converter& operator=(const Pcm_Converter&) = delete;

    // Pulls up to `frames` mixer frames, decoding from the source as needed.
    // Fewer only at the end of the source.
    std::size_t read(Pcm_Source& source, std::int16_t* out, std::size_t frames);
    void reset();

private:
    Pcm_Converter(SDL_AudioStream* stream, int rate);
    bool feed(Pcm_Source& source);   // source -> stream_
    bool refill(Pcm_Source& source); // stream_ -> resampler -> ready_

    SDL_AudioStream* stream_; // format and channels, at the source's rate
    bool drained_ = false;    // the source has ended and stream_ was flushed
    bool ended_ = false;      // the resampler has produced its last frame

    // Linear resampling: input frames at the source rate wait in pending_;
    // position_ is the next output frame's place among them, in 1/2^32ths.
    std::uint64_t step_;
    std::uint64_t position_ = 0;
    std::vector<std::int16_t> pending_;
    std::vector<std::int16_t> ready_; // mixer frames not yet handed out
    std::size_t ready_offset_ = 0;
};

} // namespace kive

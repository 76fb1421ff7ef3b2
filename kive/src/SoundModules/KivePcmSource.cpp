// KivePcmSource: decoders that turn a sound file held in memory into raw PCM in
// the file's own format, and the converter that brings that PCM to the mixer's
// format.
#include "SoundModules/KivePcmSource.h"

#include "KiveSoundMixer.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kive {

namespace {

// SDL converts between at most eight channels; any rate beyond this is not a
// real recording but a damaged header.
constexpr int max_source_channels = 8;
constexpr int max_source_rate = 384000;

bool acceptable_layout(int channels, long rate)
{
    return channels >= 1 && channels <= max_source_channels && rate >= 1000 && rate <= max_source_rate;
}

// PCM that SDL's WAV loader has decoded completely into its own buffer.
class Wav_Source final : public Pcm_Source {
public:
    static std::unique_ptr<Wav_Source> open(const void* bytes, std::size_t size)
    {
        if (size > static_cast<std::size_t>(INT32_MAX))
            return nullptr;
        // SDL allocates what a chunk header declares before it reads; a
        // damaged length must not turn a small file into gigabytes.
        std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(bytes),
                                       static_cast<const std::uint8_t*>(bytes) + size);
        clamp_chunk_lengths(copy);
        SDL_RWops* rw = SDL_RWFromConstMem(copy.data(), static_cast<int>(copy.size()));
        if (!rw)
            return nullptr;
        SDL_AudioSpec spec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length))
            return nullptr;
        std::unique_ptr<Wav_Source> source(new Wav_Source(buffer, length));
        if (!acceptable_layout(spec.channels, spec.freq))
            return nullptr;
        source->format_ = spec.format;
        source->channels_ = spec.channels;
        source->rate_ = spec.freq;
        // Whole frames only: the converter refuses a partial one.
        source->length_ -= source->length_ % static_cast<Uint32>(source->frame_bytes());
        return source;
    }

    ~Wav_Source() override { SDL_FreeWAV(buffer_); }

    int read(std::uint8_t* out, int capacity) override
    {
        int frame = frame_bytes();
        Uint32 left = length_ - position_;
        Uint32 take = std::min<Uint32>(left, static_cast<Uint32>(capacity - capacity % frame));
        if (take == 0)
            return 0;
        std::memcpy(out, buffer_ + position_, take);
        position_ += take;
        return static_cast<int>(take);
    }

    bool rewind() override
    {
        position_ = 0;
        return true;
    }

private:
    static std::uint32_t get32(const std::uint8_t* p)
    {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }

    static void put32(std::uint8_t* p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    // Cuts the RIFF length and every chunk length down to the bytes that
    // are really there (a truncated file still plays what it holds).
    static void clamp_chunk_lengths(std::vector<std::uint8_t>& file)
    {
        if (file.size() < 12)
            return;
        put32(&file[4], std::min<std::uint32_t>(get32(&file[4]), static_cast<std::uint32_t>(file.size() - 8)));
        std::size_t at = 12;
        while (at + 8 <= file.size()) {
            std::size_t room = file.size() - at - 8;
            std::uint32_t length = get32(&file[at + 4]);
            if (length > room) {
                put32(&file[at + 4], static_cast<std::uint32_t>(room));
                return;
            }
            at += 8 + length + (length & 1); // chunks are padded to even sizes
        }
    }

    Wav_Source(Uint8* buffer, Uint32 length) : buffer_(buffer), length_(length) {}

    Uint8* buffer_;
    Uint32 length_;
    Uint32 position_ = 0;
};

// Ogg Vorbis decoded on demand from bytes read in place.
class Vorbis_Source final : public Pcm_Source {
public:
    static std::unique_ptr<Vorbis_Source> open(const void* bytes, std::size_t size)
    {
        std::unique_ptr<Vorbis_Source> source(new Vorbis_Source(bytes, size));
        ov_callbacks callbacks = {&Vorbis_Source::read_bytes, &Vorbis_Source::seek_bytes, nullptr,
                                  &Vorbis_Source::tell_bytes};
        if (ov_open_callbacks(source.get(), &source->file_, nullptr, 0, callbacks) < 0)
            return nullptr; // vorbisfile has already cleaned up after itself
        source->opened_ = true;
        vorbis_info* info = ov_info(&source->file_, -1);
        if (!info || !acceptable_layout(info->channels, info->rate))
            return nullptr;
        source->format_ = AUDIO_S16SYS;
        source->channels_ = info->channels;
        source->rate_ = static_cast<int>(info->rate);
        return source;
    }

    ~Vorbis_Source() override
    {
        if (opened_)
            ov_clear(&file_);
    }

    int read(std::uint8_t* out, int capacity) override
    {
        const int frame = frame_bytes();
        capacity -= capacity % frame;
        int filled = 0;
        // vorbisfile hands out at most one packet per call; a damaged page
        // (a hole) is skipped, anything worse ends the sound.
        int holes = 0;
        while (filled < capacity) {
            int link = 0;
            long got = ov_read(&file_, reinterpret_cast<char*>(out + filled), capacity - filled,
                               SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &link);
            if (got == OV_HOLE) {
                if (++holes > 64)
                    return filled > 0 ? filled : -1;
                continue;
            }
            if (got < 0)
                return filled > 0 ? filled : -1;
            if (got == 0)
                break;
            // A chained file may change its layout between links; the
            // converter is built for the first one, so a change ends the sound.
            vorbis_info* info = ov_info(&file_, link);
            if (!info || info->channels != channels_ || info->rate != rate_)
                break;
            filled += static_cast<int>(got) - static_cast<int>(got) % frame;
        }
        return filled;
    }

    bool rewind() override { return ov_raw_seek(&file_, 0) == 0; }

private:
    Vorbis_Source(const void* bytes, std::size_t size)
        : bytes_(static_cast<const std::uint8_t*>(bytes)), size_(size)
    {
    }

    static size_t read_bytes(void* out, size_t item, size_t count, void* self_)
    {
        auto* self = static_cast<Vorbis_Source*>(self_);
        if (item == 0)
            return 0;
        size_t items = std::min(count, (self->size_ - self->position_) / item);
        std::memcpy(out, self->bytes_ + self->position_, items * item);
        self->position_ += items * item;
        return items;
    }

    static int seek_bytes(void* self_, ogg_int64_t offset, int whence)
    {
        auto* self = static_cast<Vorbis_Source*>(self_);
        ogg_int64_t base = whence == SEEK_SET ? 0
                         : whence == SEEK_CUR ? static_cast<ogg_int64_t>(self->position_)
                         : whence == SEEK_END ? static_cast<ogg_int64_t>(self->size_)
                                              : -1;
        if (base < 0 || offset < -base || offset > static_cast<ogg_int64_t>(self->size_) - base)
            return -1;
        self->position_ = static_cast<std::size_t>(base + offset);
        return 0;
    }

    static long tell_bytes(void* self_) { return static_cast<long>(static_cast<Vorbis_Source*>(self_)->position_); }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    OggVorbis_File file_;
    bool opened_ = false;
};

} // namespace

std::unique_ptr<Pcm_Source> open_pcm_source(const void* bytes, std::size_t size)
{
    if (!bytes || size < 4)
        return nullptr;
    if (std::memcmp(bytes, "OggS", 4) == 0)
        return Vorbis_Source::open(bytes, size);
    return Wav_Source::open(bytes, size);
}

std::unique_ptr<Pcm_Converter> Pcm_Converter::create(const Pcm_Source& source)
{
    SDL_AudioStream* stream = SDL_NewAudioStream(source.format(), static_cast<Uint8>(source.channels()), source.rate(),
                                                 AUDIO_S16SYS, Mix_Format::channels, source.rate());
    if (!stream)
        return nullptr;
    return std::unique_ptr<Pcm_Converter>(new Pcm_Converter(stream, source.rate()));
}

Pcm_Converter::Pcm_Converter(SDL_AudioStream* stream, int rate)
    : stream_(stream), step_((static_cast<std::uint64_t>(rate) << 32) / Mix_Format::rate)
{
}

Pcm_Converter::~Pcm_Converter() { SDL_FreeAudioStream(stream_); }

bool Pcm_Converter::feed(Pcm_Source& source)
{
    std::uint8_t chunk[8192];
    int got = source.read(chunk, sizeof chunk);
    if (got > 0 && SDL_AudioStreamPut(stream_, chunk, got) == 0)
        return true;
    // End of the source, damaged data or a refused chunk: what was put in so
    // far still comes out.
    SDL_AudioStreamFlush(stream_);
    drained_ = true;
    return false;
}

bool Pcm_Converter::refill(Pcm_Source& source)
{
    constexpr int chunk_frames = 2048;
    constexpr int frame = Mix_Format::channels * static_cast<int>(sizeof(std::int16_t));
    while (!drained_ && SDL_AudioStreamAvailable(stream_) < chunk_frames * frame)
        feed(source);
    std::size_t had = pending_.size();
    pending_.resize(had + chunk_frames * Mix_Format::channels);
    int got = SDL_AudioStreamGet(stream_, pending_.data() + had, chunk_frames * frame);
    pending_.resize(had + static_cast<std::size_t>(std::max(got, 0) / frame) * Mix_Format::channels);
    bool last = got <= 0 && drained_;
    if (last) {
        if (pending_.empty()) {
            ended_ = true;
            return false;
        }
        // Hold the final frame once more so that the frames up to it can be
        // interpolated.
        pending_.push_back(pending_[pending_.size() - 2]);
        pending_.push_back(pending_[pending_.size() - 2]);
    }

    // Produce every output frame whose right-hand neighbour has arrived.
    const std::uint64_t frames = pending_.size() / Mix_Format::channels;
    while ((position_ >> 32) + 1 < frames) {
        std::size_t at = static_cast<std::size_t>(position_ >> 32) * Mix_Format::channels;
        std::int64_t fraction = static_cast<std::int64_t>(position_ & 0xFFFFFFFFu);
        for (int c = 0; c < Mix_Format::channels; ++c) {
            std::int64_t a = pending_[at + c];
            std::int64_t b = pending_[at + Mix_Format::channels + c];
            ready_.push_back(static_cast<std::int16_t>(a + (((b - a) * fraction) >> 32)));
        }
        position_ += step_;
    }
    // Frames wholly behind the next output frame are done with; when the
    // source rate is far above the mixer's, the next one may even lie beyond
    // the frames that have arrived.
    std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(position_ >> 32, frames));
    if (last) {
        pending_.clear();
        ended_ = true;
    } else {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used * Mix_Format::channels));
        position_ -= static_cast<std::uint64_t>(used) << 32;
    }
    return true;
}

std::size_t Pcm_Converter::read(Pcm_Source& source, std::int16_t* out, std::size_t frames)
{
    std::size_t done = 0;
    while (done < frames) {
        std::size_t available = (ready_.size() - ready_offset_) / Mix_Format::channels;
        if (available == 0) {
            ready_.clear();
            ready_offset_ = 0;
            if (ended_ || !refill(source))
                break;
            continue;
        }
        std::size_t take = std::min(available, frames - done);
        std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(ready_offset_), take * Mix_Format::channels,
                    out + done * Mix_Format::channels);
        ready_offset_ += take * Mix_Format::channels;
        done += take;
    }
    return done;
}

void Pcm_Converter::reset()
{
    SDL_AudioStreamClear(stream_);
    drained_ = false;
    ended_ = false;
    position_ = 0;
    pending_.clear();
    ready_.clear();
    ready_offset_ = 0;
}

} // namespace kive

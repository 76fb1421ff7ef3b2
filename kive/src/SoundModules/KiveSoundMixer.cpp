// KiveSoundMixer: the engine's own software mixer.
#include "KiveSoundMixer.h"

#include "SoundModules/KivePcmSource.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kive {

// ---------------------------------------------------------------- samples

Sound_Sample::Sound_Sample(std::vector<std::int16_t> interleaved_frames) : pcm_(std::move(interleaved_frames))
{
    // Drops a trailing partial frame, since the mixing code steps by whole frames. With two
    // channels, 7 values become 6.
    pcm_.resize(pcm_.size() - pcm_.size() % Mix_Format::channels);
}

// Decodes the whole sound up front, so the input bytes may be freed on return. Null means the data
// could not be opened or converted, or reached the length limit.
std::unique_ptr<Sound_Sample> Sound_Sample::from_memory(const void* bytes, std::size_t size)
{
    std::unique_ptr<Pcm_Source> source = open_pcm_source(bytes, size);
    if (!source)
        return nullptr;
    std::unique_ptr<Pcm_Converter> converter = Pcm_Converter::create(*source);
    if (!converter)
        return nullptr;
    std::vector<std::int16_t> pcm;
    const std::size_t chunk = 4096;
    for (;;) {
        std::size_t have = pcm.size() / Mix_Format::channels;
        // Tested before each chunk, so an overlong sound is given up once max_frames are held
        // instead of filling memory.
        if (have >= max_frames)
            return nullptr;
        // Room is made for a full chunk, then cut back to what arrived. If the third pass yields
        // 1000 frames, the size goes from 8192 to 12288 and back to 9192.
        pcm.resize((have + chunk) * Mix_Format::channels);
        std::size_t got = converter->read(*source, pcm.data() + have * Mix_Format::channels, chunk);
        pcm.resize((have + got) * Mix_Format::channels);
        // The converter gives fewer frames than asked only at the end. A sound that fills its last
        // chunk exactly takes one more pass, which yields 0.
        if (got < chunk)
            break;
    }
    pcm.shrink_to_fit();
    return std::make_unique<Sound_Sample>(std::move(pcm));
}

// ---------------------------------------------------------------- streams

Sound_Stream::Sound_Stream(std::unique_ptr<Pcm_Source> source, std::unique_ptr<Pcm_Converter> converter)
    : source_(std::move(source)), converter_(std::move(converter))
{
}

Sound_Stream::~Sound_Stream() = default;

// Only opens the decoder; frames are decoded later, as the mixer pulls them. The bytes must
// therefore outlive the stream.
std::unique_ptr<Sound_Stream> Sound_Stream::from_memory(const void* bytes, std::size_t size)
{
    std::unique_ptr<Pcm_Source> source = open_pcm_source(bytes, size);
    if (!source)
        return nullptr;
    std::unique_ptr<Pcm_Converter> converter = Pcm_Converter::create(*source);
    if (!converter)
        return nullptr;
    return std::unique_ptr<Sound_Stream>(new Sound_Stream(std::move(source), std::move(converter)));
}

std::size_t Sound_Stream::read(std::int16_t* out, std::size_t frames)
{
    return converter_->read(*source_, out, frames);
}

// Both halves must go back together: the converter may hold frames from the old position, which
// would otherwise be heard before the start of the sound.
bool Sound_Stream::rewind()
{
    converter_->reset();
    return source_->rewind();
}

// ---------------------------------------------------------------- device

// One SDL audio device whose callback drives the mixer. When neither the
// configured driver nor SDL's dummy driver gives a device, a thread of our
// own paces the mixer in real time, so sounds still end when they should.
struct Sound_Mixer::Device {
    static constexpr int buffer_frames = 1024;

    SDL_AudioDeviceID id = 0;
    bool subsystem = false;
    std::thread pacer;
    // Atomic because the destructor clears it on one thread while the pacer reads it on another.
    std::atomic<bool> pacing{false};

    // SDL gives the length in bytes, the mixer counts frames of 2-byte samples. With two channels,
    // 4096 bytes are 1024 frames.
    static void SDLCALL callback(void* mixer, Uint8* stream, int length)
    {
        static_cast<Sound_Mixer*>(mixer)->mix(reinterpret_cast<std::int16_t*>(stream),
                                              static_cast<std::size_t>(length) / (Mix_Format::channels * 2));
    }

    // A failed call leaves nothing held, neither device nor subsystem, so it can be called again
    // with another driver.
    bool open(Sound_Mixer* mixer)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        subsystem = true;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = Mix_Format::rate;
        want.format = AUDIO_S16SYS;
        want.channels = Mix_Format::channels;
        want.samples = buffer_frames;
        want.callback = &Device::callback;
        want.userdata = mixer;
        SDL_AudioSpec have;
        // No changes allowed: SDL converts to whatever the hardware takes.
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id != 0)
            return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem = false;
        return false;
    }

    void start_pacer(Sound_Mixer* mixer)
    {
        // Set before the thread starts, or its loop could read false and end at once.
        pacing = true;
        pacer = std::thread([this, mixer] {
            std::vector<std::int16_t> sink(buffer_frames * Mix_Format::channels);
            // At a rate of 44100 this gives 23219 microseconds for 1024 frames.
            auto period = std::chrono::microseconds(1000000LL * buffer_frames / Mix_Format::rate);
            auto next = std::chrono::steady_clock::now();
            while (pacing) {
                mixer->mix(sink.data(), buffer_frames);
                // Deadlines are counted from the previous deadline, not from the time of waking,
                // so mixing time and late wake-ups do not add up to drift.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }

    ~Device()
    {
        if (id != 0)
            SDL_CloseAudioDevice(id); // waits for a running callback to return
        if (subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (pacer.joinable()) {
            // Must precede join(), or the loop would never end. The join can last about one
            // period, as the thread may be asleep.
            pacing = false;
            pacer.join();
        }
    }
};

Sound_Mixer::Sound_Mixer(Output output)
{
    // Without a device or pacer nothing here calls mix(), so sounds advance only when the owner
    // calls it.
    if (output == Output::none)
        return;
    device_ = std::make_unique<Device>();
    if (!device_->open(this)) {
        std::fprintf(stderr, "kive: no audio device (%s); sounds play on the dummy driver\n", SDL_GetError());
        // Only switch drivers when nobody else holds the audio subsystem, so
        // that devices opened elsewhere in the process stay alive.
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0)
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        // If others hold the audio subsystem the driver hint was not touched, and this retry meets
        // the same driver. The pacer is the last resort.
        if (!device_->open(this))
            device_->start_pacer(this);
    }
    if (device_->id != 0) {
        const char* name = SDL_GetCurrentAudioDriver();
        driver_ = name ? name : "";
        // SDL opens devices paused, so no callback runs before this point.
        SDL_PauseAudioDevice(device_->id, 0);
    } else {
        driver_ = "dummy";
    }
}

Sound_Mixer::~Sound_Mixer()
{
    // The device goes first so that no callback runs into a half-destroyed
    // mixer.
    device_.reset();
}

// ---------------------------------------------------------------- channels

int Sound_Mixer::claim_channel(int channel)
{
    // Callers hold lock_. any_channel takes the first idle channel, or gives -1 when all are busy;
    // a named channel is handed out even while it plays, and start() then cuts its sound off.
    if (channel == any_channel) {
        for (int i = 0; i < channel_count; ++i)
            if (!channels_[i].active())
                return i;
        return -1;
    }
    return channel_number(channel);
}

int Sound_Mixer::start(int index)
{
    // Callers hold lock_. The handle packs play count and index together: play 3 on channel 5
    // gives 3 * channel_count + 5, which reach() takes apart by division and remainder. Counting
    // on from the old value needs clear() to leave plays alone.
    Channel& c = channels_[index];
    c.clear();
    // The count stays below 2^26 so that handles stay positive; it skips 0,
    // which stands for "whatever plays on the channel".
    c.plays = c.plays + 1 >= (1u << 26) ? 1 : c.plays + 1;
    return static_cast<int>(c.plays) * channel_count + index;
}

// Finds the channel only while the handle's own play is the latest on it. After a newer play the
// counts differ and the answer is null, so an old handle cannot stop or change somebody else's
// sound. A bare channel number has count 0 and matches any play. Callers hold lock_.
Sound_Mixer::Channel* Sound_Mixer::reach(int handle)
{
    if (handle < 0)
        return nullptr;
    Channel& c = channels_[handle % channel_count];
    std::uint32_t plays = static_cast<std::uint32_t>(handle / channel_count);
    return plays == 0 || plays == c.plays ? &c : nullptr;
}

const Sound_Mixer::Channel* Sound_Mixer::reach(int handle) const
{
    return const_cast<Sound_Mixer*>(this)->reach(handle);
}

// The mixer borrows the sample; its owner must call release() before freeing it.
int Sound_Mixer::play_sample(int channel, const Sound_Sample* sample)
{
    if (!sample)
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    int index = claim_channel(channel);
    if (index < 0)
        return -1;
    int handle = start(index);
    channels_[index].sample = sample;
    return handle;
}

int Sound_Mixer::play_stream(int channel, Sound_Stream* stream)
{
    if (!stream)
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    // A stream has one read position, so it plays on one channel at a time.
    for (Channel& c : channels_)
        if (c.stream == stream)
            c.clear();
    // Clearing the stream's old channel first makes that channel available here. The rewind comes
    // before start(), so if it fails, the sound on the chosen channel plays on.
    int index = claim_channel(channel);
    if (index < 0 || !stream->rewind())
        return -1;
    int handle = start(index);
    channels_[index].stream = stream;
    return handle;
}

void Sound_Mixer::set_loop(int channel, bool loop)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (Channel* c = reach(channel)) {
        c->loop = loop;
        // mix_stream() looks at the stream's flag and mix_sample() at the channel's, so both are
        // set. The stream's flag stays for its later plays.
        if (c->stream)
            c->stream->loop_ = loop;
    }
}

void Sound_Mixer::set_stream_loop(Sound_Stream* stream, bool loop)
{
    if (!stream)
        return;
    // The mixing thread reads loop_ under this same lock.
    std::lock_guard<std::mutex> guard(lock_);
    stream->loop_ = loop;
}

void Sound_Mixer::set_volume(int channel, int volume)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (Channel* c = reach(channel))
        c->volume = std::clamp(volume, 0, max_volume);
}

int Sound_Mixer::volume(int channel) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const Channel* c = reach(channel);
    return c && c->active() ? c->volume : 0;
}

void Sound_Mixer::set_paused(int channel, bool paused)
{
    std::lock_guard<std::mutex> guard(lock_);
    // mix() passes over a paused channel, so its position stays put until it resumes.
    if (Channel* c = reach(channel))
        c->paused = paused;
}

void Sound_Mixer::stop(int channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (Channel* c = reach(channel))
        c->clear();
}

bool Sound_Mixer::is_playing(int channel) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const Channel* c = reach(channel);
    return c && c->active();
}

// After this returns the sample may be freed: mix() holds lock_ for its whole pass, so none is
// still reading it, and no channel points to it any more.
void Sound_Mixer::release(const Sound_Sample* sample)
{
    if (!sample)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    for (Channel& c : channels_)
        if (c.sample == sample)
            c.clear();
}

// The same promise for streams; it must come before the stream is destroyed, and before the bytes
// it reads are.
void Sound_Mixer::release(const Sound_Stream* stream)
{
    if (!stream)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    for (Channel& c : channels_)
        if (c.stream == stream)
            c.clear();
}

// ---------------------------------------------------------------- mixing

void Sound_Mixer::mix_sample(Channel& c, std::int32_t* acc, std::size_t frames)
{
    const std::size_t total = c.sample->frame_count();
    const std::int16_t* pcm = c.sample->frames();
    std::size_t done = 0;
    while (done < frames) {
        // An empty sample ends even when looping, since wrapping around would never fill the
        // buffer.
        if (c.position >= total) {
            if (!c.loop || total == 0) {
                c.clear();
                return;
            }
            c.position = 0;
        }
        // Takes what fits in the buffer or what the sample has left. A looping sample of 600
        // frames at position 400 fills 1024 frames as 200, 600 and 224, and stops at position 224.
        std::size_t take = std::min(frames - done, total - c.position);
        const std::int16_t* from = pcm + c.position * Mix_Format::channels;
        std::int32_t* to = acc + done * Mix_Format::channels;
        // Sums stay scaled by the volume until mix() divides. At volume 255 a full-scale sample
        // adds about 8.4 million, so 32 bits hold over 250 of them.
        for (std::size_t i = 0; i < take * Mix_Format::channels; ++i)
            to[i] += from[i] * c.volume;
        c.position += take;
        done += take;
    }
    // A sample that ends exactly here is over now, not one buffer later.
    if (c.position >= total && !c.loop)
        c.clear();
}

void Sound_Mixer::mix_stream(Channel& c, std::int32_t* acc, std::size_t frames)
{
    scratch_.resize(frames * Mix_Format::channels);
    std::size_t done = 0;
    bool rewound = false; // a looping stream that gives nothing after a rewind ends
    while (done < frames) {
        // A short read is normal near the end of the stream. Each read starts at the front of
        // scratch_, while `done` moves the place in `acc`.
        std::size_t got = c.stream->read(scratch_.data(), frames - done);
        if (got == 0) {
            if (!c.stream->loop_ || rewound || !c.stream->rewind()) {
                c.clear();
                return;
            }
            rewound = true;
            continue;
        }
        // Data has arrived, so the next end of the stream may rewind again; a loop shorter than
        // the buffer can wrap several times in one call.
        rewound = false;
        std::int32_t* to = acc + done * Mix_Format::channels;
        for (std::size_t i = 0; i < got * Mix_Format::channels; ++i)
            to[i] += scratch_[i] * c.volume;
        done += got;
    }
}

// Runs on the device's or pacer's thread, and the lock covers decoding as well, so control calls
// can wait for a whole buffer.
void Sound_Mixer::mix(std::int16_t* out, std::size_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    accumulator_.assign(frames * Mix_Format::channels, 0);
    for (Channel& c : channels_) {
        if (c.paused)
            continue;
        if (c.sample)
            mix_sample(c, accumulator_.data(), frames);
        else if (c.stream)
            mix_stream(c, accumulator_.data(), frames);
    }
    // Clipping comes after all channels are added. Two samples of 30000 at full volume sum to
    // 60000 and come out as 32767, where a plain cast would wrap to a negative value.
    for (std::size_t i = 0; i < accumulator_.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(accumulator_[i] / max_volume, -32768, 32767));
}

} // namespace kive

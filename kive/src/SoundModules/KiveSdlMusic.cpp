// Sdl_Music: one music track streamed from its bytes through the mixer.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "SoundModules/KivePcmSource.h"
#include "KiveRoot.h"

namespace kive {

Sdl_Music::Sdl_Music(const std::string& name, Sound_Mixer& mixer) : Music(name), mixer_(mixer)
{
    state_ = state_unloaded;
}

Sdl_Music::~Sdl_Music()
{
    mixer_.release(stream_.get());
    // data_ frees its bytes itself; the stream reading them goes first.
    stream_.reset();
}

void Sdl_Music::prepare() { state_ = state_prepared; }

void Sdl_Music::unprepare() { state_ = state_unprepared; }

void Sdl_Music::load()
{
    if (state_ == state_loaded)
        return;
    Root* root = Root::singleton();
    if (!root || !root->resource_provider())
        KIVE_THROW(sound_error, "root object has not been created!");
    Raw_Data_Container data;
    root->resource_provider()->load_raw_data_container(music_filename_, data);
    load_from(std::move(data));
}

void Sdl_Music::load_from(Raw_Data_Container data)
{
    // A second load must not leave an old stream reading the bytes being
    // replaced.
    unload();
    data_ = std::move(data);
    stream_ = Sound_Stream::from_memory(data_.get_data_ptr(), static_cast<std::size_t>(data_.get_size()));
    if (!stream_)
        report_undecodable(music_filename_, "SoundModules/KiveSdlMusic");
    state_ = state_loaded;
}

void Sdl_Music::unload()
{
    state_ = state_unloaded;
    mixer_.release(stream_.get());
    stream_.reset();
    // The bytes go back even when they never made a stream.
    if (!data_.get_data_ptr())
        return;
    Root* root = Root::singleton();
    if (root && root->resource_provider())
        root->resource_provider()->unload_raw_data_container(data_);
    else
        data_.release();
}

void Sdl_Music::apply_volume()
{
    if (channel_ != -1)
        mixer_.set_volume(channel_, mixer_volume(master_volume_, volume_));
}

bool Sdl_Music::play_music(int, bool loop)
{
    fade_step_ = 0.0f;
    if (!stream_)
        return false;
    int channel = mixer_.play_stream(Sound_Mixer::any_channel, stream_.get());
    if (channel == -1)
        return false;
    channel_ = channel;
    apply_volume();
    mixer_.set_stream_loop(stream_.get(), loop);
    return true;
}

void Sdl_Music::stop_music()
{
    if (channel_ != -1)
        mixer_.stop(channel_);
}

void Sdl_Music::pause_music()
{
    if (channel_ != -1)
        mixer_.set_paused(channel_, true);
}

void Sdl_Music::resume_music()
{
    if (channel_ != -1)
        mixer_.set_paused(channel_, false);
}

void Sdl_Music::fade_in(int, double step, bool loop)
{
    fade_step_ = static_cast<float>(step);
    if (channel_ == -1)
        return;
    apply_volume();
    mixer_.set_loop(channel_, loop);
    if (!mixer_.is_playing(channel_) && stream_) {
        // Back on its own channel, unless another track has taken it since.
        int own = Sound_Mixer::channel_number(channel_);
        int channel = mixer_.play_stream(mixer_.is_playing(own) ? Sound_Mixer::any_channel : own, stream_.get());
        if (channel != -1) {
            channel_ = channel;
            // A new play starts at full volume and in the stream's own mode.
            apply_volume();
            mixer_.set_loop(channel_, loop);
        }
    }
}

void Sdl_Music::fade_out(bool stop, double step)
{
    fade_step_ = -static_cast<float>(step);
    stop_after_fade_out_ = stop;
}

void Sdl_Music::set_volume(float volume)
{
    volume_ = volume;
    apply_volume();
}

void Sdl_Music::set_master_volume(float volume)
{
    master_volume_ = volume;
    apply_volume();
}

bool Sdl_Music::is_playing() { return channel_ != -1 && mixer_.is_playing(channel_); }

void Sdl_Music::update()
{
    if (fade_step_ == 0.0f)
        return;
    volume_ += fade_step_;
    if (volume_ > fade_ceiling_) {
        volume_ = fade_ceiling_;
        fade_step_ = 0.0f;
    } else if (volume_ < 0.0f) {
        volume_ = 0.0f;
        fade_step_ = 0.0f;
        if (stop_after_fade_out_ && channel_ != -1)
            mixer_.stop(channel_);
    }
    apply_volume();
}

} // namespace kive

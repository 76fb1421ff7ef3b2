// Sdl_Sound: one playing effect on a mixer channel.
#include "KiveSoundSdl.h"

namespace kive {

Sdl_Sound::Sdl_Sound(Sdl_Sound_Resource* resource, Sound_Mixer& mixer) : resource_(resource), mixer_(mixer) {}

Sdl_Sound::~Sdl_Sound()
{
    // An effect deleted while it plays takes its sound with it.
    if (channel_ != -1)
        mixer_.stop(channel_);
}

bool Sdl_Sound::check_finished()
{
    if (!finished_ && release_when_done_ && started_ && !is_playing())
        finish();
    return finished_;
}

void Sdl_Sound::stop()
{
    if (channel_ != -1)
        mixer_.stop(channel_);
    channel_ = -1;
    release_when_done_ = false;
}

void Sdl_Sound::finish()
{
    stop();
    finished_ = true;
}

void Sdl_Sound::play(bool loop, bool release_when_done)
{
    stop();
    if (!resource_)
        return;
    started_ = true;
    release_when_done_ = release_when_done;
    channel_ = mixer_.play_sample(Sound_Mixer::any_channel, resource_->get_sample());
    if (channel_ == -1) {
        // No sample (not loaded, or not a playable file) or no channel: the
        // effect is over before it began.
        finished_ = true;
        return;
    }
    mixer_.set_volume(channel_, mixer_volume(master_volume_, volume_));
    if (loop)
        mixer_.set_loop(channel_, true);
}

bool Sdl_Sound::is_playing() { return started_ && mixer_.is_playing(channel_); }

void Sdl_Sound::set_volume(float volume)
{
    volume_ = volume;
    if (channel_ != -1)
        mixer_.set_volume(channel_, mixer_volume(master_volume_, volume_));
}

void Sdl_Sound::set_master_volume(float volume)
{
    master_volume_ = volume;
    if (channel_ != -1)
        mixer_.set_volume(channel_, mixer_volume(master_volume_, volume_));
}

void Sdl_Sound::forget_resource()
{
    finish();
    resource_ = nullptr;
}

} // namespace kive

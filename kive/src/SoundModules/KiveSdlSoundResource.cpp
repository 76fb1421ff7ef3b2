// Sdl_Sound_Resource: one sound effect decoded to PCM at load.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "SoundModules/KivePcmSource.h"
#include "KiveRoot.h"

#include <cmath>

namespace kive {

int mixer_volume(float master_volume, float volume)
{
    float v = master_volume * volume * 255.0f;
    // Truncated like any conversion, but kept in range: a settings file may
    // hold a volume outside 0..1, and NaN must not reach the integer cast.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<int>(v);
}

Sdl_Sound_Resource::Sdl_Sound_Resource(const std::string& name, Sdl_Sound_Manager& manager)
    : Sound_Resource(name), manager_(manager)
{
    state_ = state_unloaded;
}

Sdl_Sound_Resource::~Sdl_Sound_Resource()
{
    manager_.forget_resource(this);
    manager_.mixer().release(sample_.get());
}

void Sdl_Sound_Resource::prepare() { state_ = state_prepared; }

void Sdl_Sound_Resource::unprepare() { state_ = state_unprepared; }

void Sdl_Sound_Resource::load()
{
    if (state_ == state_loaded)
        return;
    Root* root = Root::singleton();
    if (!root || !root->resource_provider())
        KIVE_THROW(sound_error, "root object has not been created!");
    Resource_Provider* provider = root->resource_provider();
    Raw_Data_Container data;
    provider->load_raw_data_container(sound_filename_, data);
    set_sample(Sound_Sample::from_memory(data.get_data_ptr(), static_cast<std::size_t>(data.get_size())));
    provider->unload_raw_data_container(data);
    if (!sample_)
        report_undecodable(sound_filename_, "SoundModules/KiveSdlSoundResource");
    state_ = state_loaded;
}

void Sdl_Sound_Resource::unload()
{
    state_ = state_unloaded;
    set_sample(nullptr);
}

void Sdl_Sound_Resource::set_sample(std::unique_ptr<Sound_Sample> sample)
{
    manager_.mixer().release(sample_.get());
    sample_ = std::move(sample);
}

} // namespace kive

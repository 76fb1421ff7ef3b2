// Sdl_Sound_Manager: the sound effects, their channels and the master volume.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "KiveRoot.h"
#include "KiveTimer.h"

namespace kive {

namespace {
// How often finished effects are swept out of their slots, in milliseconds.
constexpr std::uint32_t sweep_interval = 1000;
} // namespace

Sdl_Sound_Manager::Sdl_Sound_Manager(Sound_Mixer::Output output)
    : Sound_Manager("sound", "*.sound"), mixer_(output), tick_source_(&uptime_ms)
{
}

Sdl_Sound_Manager::~Sdl_Sound_Manager()
{
    // Effects point at their resources and at mixer_, so they are deleted first. The resources
    // follow while channels_ and mixer_ still exist, because their destructors call
    // forget_resource() and mixer().
    release_channels();
    destroy_all_resource();
}

bool Sdl_Sound_Manager::load_script(const std::string& file_name, std::vector<Resource*>* created)
{
    Root* root = Root::singleton();
    // Reading happens inside the constructor. This manager is passed directly; without a root
    // there is no music manager, and the handler throws.
    Sound_Xml_Handler handler(file_name, created, this, root ? root->music_manager() : nullptr);
    return true;
}

// Throws on a name already in use, so an existing resource is never replaced. The int argument is
// ignored.
Resource* Sdl_Sound_Manager::create_resource(const std::string& name, int)
{
    if (get_resource(name))
        KIVE_THROW(sound_error, name + ": sound resource is created.");
    auto* resource = new Sdl_Sound_Resource(name, *this);
    if (!register_resource(resource)) {
        // Another thread registered the name in between.
        delete resource;
        KIVE_THROW(sound_error, name + ": sound resource is created.");
    }
    return resource;
}

// Answers a slot index in channels_, not a mixer channel, or MAX_CHANNELS when all slots hold
// unfinished effects. The sweep has no timer of its own: it runs only when somebody asks for a
// slot.
int Sdl_Sound_Manager::find_free_channel()
{
    std::uint32_t now = tick_source_();
    if (now - last_sweep_ > sweep_interval) {
        release_free_channels();
        last_sweep_ = now;
    }
    for (int i = 0; i < MAX_CHANNELS; ++i) {
        if (!channels_[i])
            return i;
        // check_finished() is more than a query: it finishes an effect that was to release itself
        // once its sound has ended. Between sweeps this lets a full table still yield a slot.
        // Pointers to the deleted effect are dead from here on.
        if (channels_[i]->check_finished()) {
            delete channels_[i];
            channels_[i] = nullptr;
            return i;
        }
    }
    return MAX_CHANNELS;
}

void Sdl_Sound_Manager::release_free_channels()
{
    for (Sdl_Sound*& sound : channels_) {
        if (sound && sound->check_finished()) {
            delete sound;
            sound = nullptr;
        }
    }
}

// Deletes playing effects too; their destructor stops the mixer channel.
void Sdl_Sound_Manager::release_channels()
{
    for (Sdl_Sound*& sound : channels_) {
        delete sound;
        sound = nullptr;
    }
}

// Counts occupied slots, so a finished effect still counts until it is swept or its slot is
// reused.
int Sdl_Sound_Manager::number_instances() const
{
    int n = 0;
    for (const Sdl_Sound* sound : channels_)
        n += sound != nullptr;
    return n;
}

// The effect belongs to this manager and may be deleted by a later call once it has finished. Null
// means no slot was free or no sound has that name.
Sound* Sdl_Sound_Manager::sound_instance(const std::string& name)
{
    int slot = find_free_channel();
    if (slot == MAX_CHANNELS)
        return nullptr;
    // The slot is filled only after this lookup succeeds, so an unknown name costs nothing.
    auto* resource = dynamic_cast<Sdl_Sound_Resource*>(get_resource(name));
    if (!resource)
        return nullptr;
    auto* sound = new Sdl_Sound(resource, mixer_);
    sound->set_master_volume(master_volume_);
    channels_[slot] = sound;
    return sound;
}

void Sdl_Sound_Manager::stop_all_sound()
{
    for (Sdl_Sound* sound : channels_) {
        if (!sound || sound->check_finished())
            continue;
        // An effect left to release itself has no owner but this manager, so
        // once stopped nobody could finish it and its slot would be lost:
        // it is finished instead.
        if (sound->releases_when_done())
            sound->finish();
        else
            sound->stop();
    }
}

// Each effect keeps its own volume and multiplies it by this one, so relative loudness survives
// the change.
void Sdl_Sound_Manager::set_master_volume(float volume)
{
    master_volume_ = volume;
    for (Sdl_Sound* sound : channels_)
        if (sound && !sound->check_finished())
            sound->set_master_volume(volume);
}

// Called from the resource's destructor. Matching effects are finished and lose their pointer, but
// stay in their slots, so a caller's Sound pointer outlives the resource until the slot is
// cleared.
void Sdl_Sound_Manager::forget_resource(const Sdl_Sound_Resource* resource)
{
    for (Sdl_Sound* sound : channels_)
        if (sound && sound->get_resource() == resource)
            sound->forget_resource();
}

} // namespace kive

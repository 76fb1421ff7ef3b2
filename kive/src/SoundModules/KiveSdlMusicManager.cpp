// Sdl_Music_Manager: the music tracks and their mixer, with the master volume.
#include "KiveSoundSdl.h"

#include "KiveError.h"
#include "KiveRoot.h"

namespace kive {

// No script is read and no track exists yet; mixer_ starts its output here, before the first track
// takes a reference to it.
Sdl_Music_Manager::Sdl_Music_Manager(Sound_Mixer::Output output) : Music_Manager("music", "*.music"), mixer_(output) {}

// Each track's destructor calls release() on mixer_, so the tracks must go while this class's
// members still exist; the base destructor would be too late.
Sdl_Music_Manager::~Sdl_Music_Manager() { destroy_all_resource(); }

bool Sdl_Music_Manager::load_script(const std::string& file_name, std::vector<Resource*>* created)
{
    Root* root = Root::singleton();
    // The constructor of the handler does the whole parse, and trouble shows as an exception, not
    // in the result. A script may mix both element kinds, hence both managers.
    Sound_Xml_Handler handler(file_name, created, root ? root->sound_manager() : nullptr, this);
    return true;
}

Resource* Sdl_Music_Manager::create_resource(const std::string& name, int)
{
    if (get_resource(name))
        KIVE_THROW(sound_error, name + ": music resource is created.");
    auto* music = new Sdl_Music(name, mixer_);
    music->set_master_volume(master_volume_);
    if (!register_resource(music)) {
        // Another thread registered the name in between.
        delete music;
        KIVE_THROW(sound_error, name + ": music resource is created.");
    }
    return music;
}

void Sdl_Music_Manager::stop_all_music()
{
    // The cast here and in the loops below relies on create_resource() registering nothing but
    // Sdl_Music.
    for (Resource* resource : snapshot())
        if (resource->is_loaded())
            static_cast<Sdl_Music*>(resource)->stop_music();
}

void Sdl_Music_Manager::set_master_volume(float volume)
{
    master_volume_ = volume;
    for (Resource* resource : snapshot())
        if (resource->is_loaded())
            static_cast<Sdl_Music*>(resource)->set_master_volume(volume);
}

// One call is one fade step, so the fade's speed follows the call rate. Fading out from 1.0 by
// 0.25 reaches 0.0 on the fourth call and ends on the fifth, which falls below zero.
void Sdl_Music_Manager::update()
{
    for (Resource* resource : snapshot())
        if (resource->is_loaded())
            static_cast<Sdl_Music*>(resource)->update();
}

} // namespace kive

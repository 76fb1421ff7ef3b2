// Layer_Sound: the given player, or the engine's sound manager without one.
#include "layers/Layer_Sound.h"

#include "KiveRoot.h"
#include "KiveSound.h"

void play_layer_sound(const Layer_Sound_Player& player, const std::string& name)
{
    if (player) {
        player(name);
        return;
    }
    kive::Root* root = kive::Root::singleton();
    kive::Sound_Manager* sounds = root ? root->sound_manager() : nullptr;
    if (kive::Sound* sound = sounds ? sounds->sound_instance(name) : nullptr)
        sound->play(false, true);
}

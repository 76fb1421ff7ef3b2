// KiveSound: the engine's sound interfaces.
#include "KiveSound.h"

namespace kive {

Sound_Resource::Sound_Resource(const std::string& name) : Resource(name, "sound") {}
Sound_Resource::~Sound_Resource() = default;

// "muisc" is the kind text the engine has always reported for music.
Music::Music(const std::string& name) : Resource(name, "muisc") {}
Music::~Music() = default;

Sound::~Sound() = default;

Sound_Manager::Sound_Manager(const std::string& type, const std::string& pattern) : Resource_Manager(type, pattern) {}
Sound_Manager::~Sound_Manager() = default;

Music_Manager::Music_Manager(const std::string& type, const std::string& pattern) : Resource_Manager(type, pattern) {}
Music_Manager::~Music_Manager() = default;

} // namespace kive

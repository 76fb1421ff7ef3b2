// KiveSound: the engine's sound interfaces.
#include "KiveSound.h"

#include "KiveCheck.h"
#include "SoundModules/KivePcmSource.h"

#include <cstdio>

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

// Called by the music and sound loaders when decoding gave nothing; they carry on and count as
// loaded.
void report_undecodable(const std::string& file_name, const char* source)
{
    // Held in a local string because both calls below borrow its characters.
    const std::string text = file_name + ": not a sound the mixer can decode; it stays silent";
    // The text goes through "%s" so that a percent sign in a file name is printed as it is.
    std::fprintf(stderr, "kive: %s\n", text.c_str());
    // `source` tells the log which loader found the file.
    report_check(text.c_str(), source);
}

} // namespace kive

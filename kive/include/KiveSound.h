// KiveSound: the engine's sound interfaces. Short effects are Sound_Resources
// played through short-lived Sound instances that the Sound_Manager hands
// out; background music is a Music resource that plays itself. Both kinds are
// defined by name in ".sound" and ".music" scripts. The root owns one sound
// manager and one music manager (KiveSoundSdl.h has the implementations).
#pragma once

#include <string>

#include "KiveResource.h"

namespace kive {

/// A sound effect's data, loaded from a .sound script's file and played through Sound instances.
// A sound effect's data; kind text "sound".
class Sound_Resource : public Resource {
public:
    explicit Sound_Resource(const std::string& name);
    ~Sound_Resource() override;
};

/// A music track that plays itself as a stream, with volume, pause and fades.
// A music track that plays as a stream; kind text "muisc".
class Music : public Resource {
public:
    explicit Music(const std::string& name);
    ~Music() override;

    // The int arguments are not used.
    virtual bool play_music(int unused, bool loop) = 0;
    virtual void stop_music() = 0;
    virtual void pause_music() = 0;
    virtual void resume_music() = 0;
    // Raises the volume by step on each update of the owner; starts the
    // track when it is not playing.
    virtual void fade_in(int unused, double step, bool loop) = 0;
    // Lowers the volume by step on each update; at silence the track stops
    // when stop is true.
    virtual void fade_out(bool stop, double step) = 0;
    virtual float get_volume() = 0;
    virtual void set_volume(float volume) = 0;
    virtual float get_master_volume() = 0;
    virtual void set_master_volume(float volume) = 0;
    virtual bool is_playing() = 0;
};

/// One playing sound effect, handed out by the sound manager: play, stop, loop and volume.
// One playing effect, owned by the sound manager that made it.
class Sound {
public:
    virtual ~Sound();
    // True once the effect is over for good; an effect played with
    // release-when-done becomes finished when it stops playing.
    virtual bool check_finished() = 0;
    virtual void stop() = 0;
    virtual void finish() = 0;
    virtual void play(bool loop, bool release_when_done) = 0;
    virtual bool is_playing() = 0;
    virtual float get_volume() = 0;
    virtual void set_volume(float volume) = 0;
    virtual float get_master_volume() = 0;
    virtual void set_master_volume(float volume) = 0;
};

/// The registry of sound effects; hands out Sound instances and sets the master volume of all
/// effects.
class Sound_Manager : public Resource_Manager {
public:
    Sound_Manager(const std::string& type, const std::string& pattern);
    ~Sound_Manager() override;

    // A new effect instance of the named sound, or null when the name is
    // unknown or every slot holds an unfinished effect.
    virtual Sound* sound_instance(const std::string& name) = 0;
    virtual void stop_all_sound() = 0;
    virtual float get_master_volume() = 0;
    virtual void set_master_volume(float volume) = 0;
};

/// The registry of music tracks; stops them all and sets their master volume.
class Music_Manager : public Resource_Manager {
public:
    Music_Manager(const std::string& type, const std::string& pattern);
    ~Music_Manager() override;

    virtual void stop_all_music() = 0;
    virtual float get_master_volume() = 0;
    virtual void set_master_volume(float volume) = 0;
};

} // namespace kive

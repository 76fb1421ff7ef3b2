// KiveSoundSdl: sound effects and music on the engine's own mixer. Each
// manager owns one Sound_Mixer (one SDL audio device with 32 channels); its
// resources and effect instances play on it. Volumes reach the mixer as
// trunc(master volume x volume x 255).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KiveResourceProvider.h"
#include "KiveSound.h"
#include "KiveSoundMixer.h"
#include "KiveXml.h"

namespace kive {

class Sdl_Sound_Manager;
class Sdl_Music_Manager;

// The mixer volume for a master volume and a volume, both nominally 0..1.
int mixer_volume(float master_volume, float volume);

/// A sound effect decoded into a sample of the sound manager's mixer.
class Sdl_Sound_Resource : public Sound_Resource {
public:
    // Starts unloaded (state 1). The manager's mixer plays the sample.
    Sdl_Sound_Resource(const std::string& name, Sdl_Sound_Manager& manager);
    ~Sdl_Sound_Resource() override;

    void prepare() override;
    void unprepare() override;
    // Reads the file through the root's provider and decodes it; a file that
    // is no playable sound leaves a null sample (its effects end at once).
    void load() override;
    void unload() override;

    const Sound_Sample* get_sample() const { return sample_.get(); }
    // Replaces the sample (stopping every channel that played the old one).
    void set_sample(std::unique_ptr<Sound_Sample> sample);
    const std::string& get_sound_filename() const { return sound_filename_; }
    void set_sound_filename(const std::string& file_name) { sound_filename_ = file_name; }

private:
    std::string sound_filename_;
    std::unique_ptr<Sound_Sample> sample_;
    Sdl_Sound_Manager& manager_;
};

/// A music track streamed on the music manager's mixer; fades step when the manager's update() is
/// called.
class Sdl_Music : public Music {
public:
    // Starts unloaded (state 1).
    Sdl_Music(const std::string& name, Sound_Mixer& mixer);
    ~Sdl_Music() override;

    void prepare() override;
    void unprepare() override;
    // Reads the file into memory and opens a stream on it; the bytes stay
    // until unload. A file that is no playable sound leaves a null stream.
    void load() override;
    void unload() override;
    // What load() does once the file is read: keeps the bytes and opens a
    // stream on them (state 3), for bytes that come from elsewhere.
    void load_from(Raw_Data_Container data);

    bool play_music(int unused, bool loop) override;
    void stop_music() override;
    void pause_music() override;
    void resume_music() override;
    void fade_in(int unused, double step, bool loop) override;
    void fade_out(bool stop, double step) override;
    float get_volume() override { return volume_; }
    void set_volume(float volume) override;
    float get_master_volume() override { return master_volume_; }
    void set_master_volume(float volume) override;
    bool is_playing() override;

    // One step of a running fade.
    void update();

    const std::string& get_music_filename() const { return music_filename_; }
    void set_music_filename(const std::string& file_name) { music_filename_ = file_name; }
    const Sound_Stream* get_stream() const { return stream_.get(); }
    // The mixer channel handle the music last played on; -1 before.
    int get_channel() const { return channel_; }

private:
    void apply_volume();

    std::string music_filename_;
    Raw_Data_Container data_;
    std::unique_ptr<Sound_Stream> stream_;
    int channel_ = -1;
    float volume_ = 1.0f;
    float master_volume_ = 1.0f;
    float fade_step_ = 0.0f;
    float fade_ceiling_ = 1.0f;
    bool stop_after_fade_out_ = false;
    Sound_Mixer& mixer_;
};

/// One sound effect playing on a channel of the mixer.
// One effect playing a sound resource; used only through Sound.
class Sdl_Sound : public Sound {
public:
    Sdl_Sound(Sdl_Sound_Resource* resource, Sound_Mixer& mixer);
    ~Sdl_Sound() override;

    bool check_finished() override;
    void stop() override;
    void finish() override;
    void play(bool loop, bool release_when_done) override;
    bool is_playing() override;
    float get_volume() override { return volume_; }
    void set_volume(float volume) override;
    float get_master_volume() override { return master_volume_; }
    void set_master_volume(float volume) override;

    const Sdl_Sound_Resource* get_resource() const { return resource_; }
    bool releases_when_done() const { return release_when_done_; }
    // The resource is going away: the effect ends and forgets it.
    void forget_resource();

private:
    bool started_ = false;
    bool finished_ = false;
    bool release_when_done_ = false;
    float volume_ = 1.0f;
    float master_volume_ = 1.0f;
    int channel_ = -1;
    Sdl_Sound_Resource* resource_;
    Sound_Mixer& mixer_;
};

/// The sound manager on the engine's own mixer: effect resources and the instances that play them.
class Sdl_Sound_Manager : public Sound_Manager {
public:
    static constexpr int MAX_CHANNELS = Sound_Mixer::channel_count;
    using Tick_Source = std::uint32_t (*)();

    // Opens the audio device (Output::none for a mixer driven by hand).
    explicit Sdl_Sound_Manager(Sound_Mixer::Output output = Sound_Mixer::Output::device);
    // Deletes every effect and destroys every sound resource (they play on
    // this manager's device, which closes with it).
    ~Sdl_Sound_Manager() override;

    bool load_script(const std::string& file_name, std::vector<Resource*>* created) override;
    Resource* create_resource(const std::string& name, int kind = 0) override;

    Sound* sound_instance(const std::string& name) override;
    void stop_all_sound() override;
    float get_master_volume() override { return master_volume_; }
    void set_master_volume(float volume) override;

    // The first slot that is free or holds a finished effect (deleted
    // first), after the once-a-second sweep; MAX_CHANNELS when none.
    int find_free_channel();
    // Deletes every effect that reports finished.
    void release_free_channels();
    // Deletes every effect.
    void release_channels();

    // Slots holding an effect.
    int number_instances() const;
    Sound_Mixer& mixer() { return mixer_; }
    // The millisecond clock of the sweep (the system's uptime by default).
    void set_tick_source(Tick_Source source) { tick_source_ = source; }

private:
    friend class Sdl_Sound_Resource;
    void forget_resource(const Sdl_Sound_Resource* resource);

    Sound_Mixer mixer_; // first in, last out: everything below plays on it
    float master_volume_ = 1.0f;
    Sdl_Sound* channels_[MAX_CHANNELS] = {}; // owned; null = free slot
    std::uint32_t last_sweep_ = 0;
    Tick_Source tick_source_;
};

/// The music manager on the engine's own mixer; its update() advances every track's fade.
class Sdl_Music_Manager : public Music_Manager {
public:
    explicit Sdl_Music_Manager(Sound_Mixer::Output output = Sound_Mixer::Output::device);
    // Destroys every music (they play on this manager's device).
    ~Sdl_Music_Manager() override;

    bool load_script(const std::string& file_name, std::vector<Resource*>* created) override;
    Resource* create_resource(const std::string& name, int kind = 0) override;

    void stop_all_music() override;
    float get_master_volume() override { return master_volume_; }
    void set_master_volume(float volume) override;

    // Advances the fades of every loaded music by one step.
    void update();

    Sound_Mixer& mixer() { return mixer_; }

private:
    Sound_Mixer mixer_;
    float master_volume_ = 1.0f;
};

/// Reads the Sound or Music elements of one .sound or .music script into its manager.
// Reads ".sound" and ".music" scripts: every "Sound" element becomes a sound
// resource of the sound manager, every "Music" element a music of the music
// manager, whichever kind of script holds it.
class Sound_Xml_Handler : public Xml_Handler {
public:
    static const std::string sound_element_;
    static const std::string sound_name_attribute;
    static const std::string sound_file_attribute;
    static const std::string music_element_;
    static const std::string music_name_attribute;
    static const std::string music_file_attribute;

    // Parses the file through the root's XML parser at once, into the root's
    // managers.
    Sound_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created);
    // The same into the given managers (either may be null: its elements are
    // then skipped).
    Sound_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created, Sound_Manager* sounds,
                      Music_Manager* music);
    ~Sound_Xml_Handler() override;

    void element_start(const std::string& element, const Xml_Attributes& attributes) override;

private:
    void parse();
    std::string relative_path(const std::string& file) const;

    std::string file_name_;
    std::vector<Resource*>* created_;
    Sound_Manager* sounds_;
    Music_Manager* music_;
};

} // namespace kive

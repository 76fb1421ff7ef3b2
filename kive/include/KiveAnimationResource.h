// KiveAnimationResource: key-frame animations over sprite definitions, their
// manager, and the reader of the "Animation" and "KeyFrame" elements of
// .sprite scripts. An animation owns its key frames; a key frame only points
// at a sprite definition owned by the sprite manager.
#pragma once

#include <string>
#include <vector>

#include "KiveResource.h"
#include "KiveSingleton.h"
#include "KiveXml.h"

namespace kive {

class Sprite_Resource;

/// One key frame of an animation: the time at which it starts and the sprite definition it shows.
class Animation_Keyframe {
public:
    Animation_Keyframe(Sprite_Resource* value, float time) : time_(time), value_(value) {}

    float get_time() const { return time_; }
    void set_time(float time) { time_ = time; }
    Sprite_Resource* get_value() const { return value_; }
    void set_value(Sprite_Resource* value) { value_ = value; }

private:
    float time_;
    Sprite_Resource* value_;
};

/// A named key-frame animation read from a .sprite script; owns its key frames and plays through
/// Action_Animation.
class Animation_Resource : public Resource {
public:
    explicit Animation_Resource(const std::string& name);
    ~Animation_Resource() override;

    // Owns its key frames, so a copy would delete them twice.
    Animation_Resource(const Animation_Resource&) = delete;
    Animation_Resource& operator=(const Animation_Resource&) = delete;

    void prepare() override;
    void unprepare() override;
    void load() override;
    void unload() override;

    float get_duration() const { return duration_; }
    void set_duration(float duration) { duration_ = duration; }

    // Inserts before index when it names a key frame, else appends (-1, or
    // any index out of range). Takes ownership; a null key frame is ignored.
    void insert_keyframe(Animation_Keyframe* key, int index = -1);
    // Deletes the key frame at index; nothing when out of range.
    void remove_keyframe(int index);
    void remove_all_keyframe();
    int number_of_keyframe() const { return static_cast<int>(keyframes_.size()); }
    // Null when the index is out of range.
    Animation_Keyframe* get_keyframe(int index) const;

private:
    float duration_;
    std::vector<Animation_Keyframe*> keyframes_;
};

/// The registry of animations by name; reads the Animation elements of .sprite scripts.
class Animation_Resource_Manager : public Resource_Manager,
                                   public Singleton<Animation_Resource_Manager> {
public:
    Animation_Resource_Manager();
    ~Animation_Resource_Manager() override;

    bool load_script(const std::string& file_name, std::vector<Resource*>* created) override;
    // Throws resource_error when the name is taken.
    Resource* create_resource(const std::string& name, int kind) override;
};
KIVE_ENGINE_SINGLETON(Animation_Resource_Manager)

/// Reads the Animation and KeyFrame elements of one .sprite script into the animation manager.
// Acts on "Animation" elements and the "KeyFrame" elements inside them;
// everything else is passed over. Constructing it parses the script through
// the root's XML parser.
class Animation_Xml_Handler : public Xml_Handler {
public:
    static const std::string animation_element_;
    static const std::string animation_name_attribute;
    static const std::string animation_duration_attribute;
    static const std::string keyframe_element_;
    static const std::string keyframe_value_attribute;
    static const std::string keyframe_time_attribute;

    Animation_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created);
    ~Animation_Xml_Handler() override;

    void element_start(const std::string& element, const Xml_Attributes& attributes) override;
    void element_end(const std::string& element) override;

private:
    Animation_Resource* animation_;
    std::vector<Resource*>* created_;
};

} // namespace kive

// The reader of the "Animation" elements of .sprite scripts: each animation and
// its key frames over sprite definitions.
#include "KiveAnimationResource.h"

#include <memory>

#include "KiveError.h"
#include "KiveRootAccess.h"
#include "KiveSpriteResource.h"

namespace kive {

// Builds animations while a script is being parsed. The constructor starts the parser, which calls
// back into element_start and element_end. An animation element creates a resource and makes it
// the current one, key frame elements add to it, and the closing tag prepares it and reports it to
// the caller's list.
const std::string Animation_Xml_Handler::animation_element_ = "Animation";
const std::string Animation_Xml_Handler::animation_name_attribute = "Name";
const std::string Animation_Xml_Handler::animation_duration_attribute = "Duration";
const std::string Animation_Xml_Handler::keyframe_element_ = "KeyFrame";
const std::string Animation_Xml_Handler::keyframe_value_attribute = "Value";
const std::string Animation_Xml_Handler::keyframe_time_attribute = "Time";

namespace {

template <typename Manager>
Manager& require(Manager* manager, const char* what)
{
    if (!manager)
        KIVE_THROW(resource_error, std::string(what) + " has not been created");
    return *manager;
}

} // namespace

Animation_Xml_Handler::Animation_Xml_Handler(const std::string& file_name,
                                             std::vector<Resource*>* created)
    : animation_(nullptr), created_(created)
{
    // The parse runs inside the constructor, so both members must be set before this call.
    kive_utility::root_xml_parser().parse_file(*this, file_name);
}

Animation_Xml_Handler::~Animation_Xml_Handler() = default;

void Animation_Xml_Handler::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    if (element == animation_element_) {
        const std::string& name = attributes.get_value_as_string(animation_name_attribute);
        const float duration = attributes.get_value_as_float(animation_duration_attribute, 0.0f);
        Animation_Resource_Manager& manager =
            require(Animation_Resource_Manager::singleton(), "Animation_Resource_Manager");
        // The manager registers and owns the new resource, so only a plain pointer is kept here.
        // The cast holds because this manager creates nothing but Animation_Resource objects.
        Animation_Resource& animation =
            static_cast<Animation_Resource&>(*manager.create_resource(name, 0));
        animation.set_duration(duration);
        animation_ = &animation;
    } else if (element == keyframe_element_) {
        // A key frame outside an animation has nothing to join and raises an error.
        if (!animation_)
            KIVE_THROW(xml_error, "Attempt to access null object.");
        const std::string& value = attributes.get_value_as_string(keyframe_value_attribute);
        const float time = attributes.get_value_as_float(keyframe_time_attribute, 0.0f);
        Sprite_Resource_Manager& sprites =
            require(Sprite_Resource_Manager::singleton(), "Sprite_Resource_Manager");
        // A key frame naming no sprite definition is dropped.
        if (Resource* sprite = sprites.get_resource(value)) {
            // Frees the key if the insertion throws; release comes only after the list has taken
            // it.
            std::unique_ptr<Animation_Keyframe> key(
                new Animation_Keyframe(static_cast<Sprite_Resource*>(sprite), time));
            // Index -1 appends, which keeps the key frames in script order.
            animation_->insert_keyframe(key.get(), -1);
            key.release();
        }
    }
}

void Animation_Xml_Handler::element_end(const std::string& element)
{
    if (element != animation_element_ || !animation_)
        return;
    animation_->prepare();
    Animation_Resource* done = animation_;
    // Cleared so that a later stray key frame is refused instead of joining the finished
    // animation.
    animation_ = nullptr;
    if (created_)
        created_->push_back(done);
}

} // namespace kive

// Animation_Resource_Manager: the registry of key-frame animations, filled by
// reading .sprite scripts.
#include "KiveAnimationResource.h"

#include <memory>

#include "KiveError.h"

namespace kive {

Animation_Resource_Manager::Animation_Resource_Manager()
    : Resource_Manager("animation_resource", "*.sprite")
{
}

// The manager owns its animations; they go with it.
Animation_Resource_Manager::~Animation_Resource_Manager() { destroy_all_resource(); }

bool Animation_Resource_Manager::load_script(const std::string& file_name,
                                             std::vector<Resource*>* created)
{
    Animation_Xml_Handler handler(file_name, created);
    return true;
}

Resource* Animation_Resource_Manager::create_resource(const std::string& name, int)
{
    std::unique_ptr<Animation_Resource> resource(new Animation_Resource(name));
    if (!register_resource(resource.get()))
        KIVE_THROW(resource_error, name + ": animation resource is created.");
    return resource.release();
}

} // namespace kive

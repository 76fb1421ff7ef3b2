// Sprite_Resource_Manager: the registry of sprite definitions.
#include "KiveSpriteResource.h"

#include <memory>

#include "KiveError.h"

namespace kive {

Sprite_Resource_Manager::Sprite_Resource_Manager() : Resource_Manager("sprite_resource", "*.sprite")
{
}

// The manager owns its sprite definitions; they go with it (their textures
// belong to the render system).
Sprite_Resource_Manager::~Sprite_Resource_Manager() { destroy_all_resource(); }

bool Sprite_Resource_Manager::load_script(const std::string& file_name, std::vector<Resource*>* created)
{
    Sprite_Xml_Handler handler(file_name, created);
    return true;
}

Resource* Sprite_Resource_Manager::create_resource(const std::string& name, int)
{
    std::unique_ptr<Sprite_Resource> resource(new Sprite_Resource(name));
    if (!register_resource(resource.get()))
        KIVE_THROW(resource_error, name + ": sprite resource is created.");
    return resource.release();
}

} // namespace kive

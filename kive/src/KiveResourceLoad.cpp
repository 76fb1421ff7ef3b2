// KiveResourceLoad: the single entry point through which the game loads
// definition scripts.
#include "KiveResourceLoad.h"

#include <cstring>

#include "KiveAnimationResource.h"
#include "KiveFontManager.h"
#include "KivePathUtil.h"
#include "KiveResourceProvider.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSpriteResource.h"

namespace kive {

namespace {

using Manager_Getter = Resource_Manager* (*)();

// A script's extension selects a row of the route table, and the managers in that row read the
// script one after the other. The bulk operations and the total count walk a second table that
// holds all five managers. Both tables store getter functions rather than pointers, so each
// manager is looked up at the moment of use and skipped if it does not exist.
Resource_Manager* sprite_manager() { return Sprite_Resource_Manager::singleton(); }
Resource_Manager* animation_manager() { return Animation_Resource_Manager::singleton(); }
Resource_Manager* font_manager() { return Font_Manager::singleton(); }
Resource_Manager* sound_manager()
{
    // This manager is reached through Root, so without a Root there is none.
    Root* root = Root::singleton();
    return root ? root->sound_manager() : nullptr;
}
Resource_Manager* music_manager()
{
    Root* root = Root::singleton();
    return root ? root->music_manager() : nullptr;
}

// Which managers read a script, by its exact extension, in reading order.
// A .sprite script is read by both of its managers, sprites first, so that
// key frames find every sprite of the script.
struct Script_Route {
    // Includes the dot and is compared with case: "menu.SPRITE" matches no row.
    const char* extension;
    // A null second entry means that one manager reads the script.
    Manager_Getter managers[2];
};

// A new kind of script needs a row here, and its manager an entry in all_managers to take part in
// the bulk operations.
const Script_Route script_routes[] = {
    {".font", {font_manager, nullptr}},
    {".sprite", {sprite_manager, animation_manager}},
    {".sound", {sound_manager, nullptr}},
    {".music", {music_manager, nullptr}},
};

// Every manager, in the order of the bulk operations.
const Manager_Getter all_managers[] = {sprite_manager, animation_manager, font_manager,
                                       sound_manager, music_manager};

} // namespace

Resource_Load::Resource_Load() = default;

Resource_Load::~Resource_Load() = default;

// "ui/menu.sprite" gives ".sprite", so the sprite manager reads it and then the animation manager.
// A name with no extension or an unlisted one is ignored without an error. The created list is
// handed on to each manager as it is.
void Resource_Load::load_script(const std::string& file_name, std::vector<Resource*>* created)
{
    const std::string extension = kive_utility::path_extension(file_name);
    if (extension.empty())
        return;
    for (const Script_Route& route : script_routes) {
        if (extension != route.extension)
            continue;
        for (Manager_Getter get : route.managers)
            if (Resource_Manager* manager = get ? get() : nullptr)
                manager->load_script(file_name, created);
        return;
    }
}

// Loads the listed scripts in list order. False means the list itself could not be read, in which
// case no script is loaded; a line that load_script ignores does not change the result.
bool Resource_Load::load_pack_list(const std::string& list_path, std::vector<Resource*>* created)
{
    std::vector<std::string> lines;
    if (!read_pack_list(list_path, lines))
        return false;
    for (const std::string& line : lines)
        load_script(line, created);
    return true;
}

void Resource_Load::load_all_resource()
{
    for (Manager_Getter get : all_managers)
        if (Resource_Manager* manager = get())
            manager->load_all_resource();
}

void Resource_Load::unload_all_resource()
{
    for (Manager_Getter get : all_managers)
        if (Resource_Manager* manager = get())
            manager->unload_all_resource();
}

void Resource_Load::destroy_all_resource()
{
    for (Manager_Getter get : all_managers)
        if (Resource_Manager* manager = get())
            manager->destroy_all_resource();
}

// Asks the sprite manager alone, unlike the other bulk operations.
void Resource_Load::check_all_loaded()
{
    if (Resource_Manager* manager = sprite_manager())
        manager->check_all_loaded();
}

// Counts registered resources, loaded or not; a manager that does not exist adds nothing.
unsigned Resource_Load::number_resource() const
{
    unsigned total = 0;
    for (Manager_Getter get : all_managers)
        if (Resource_Manager* manager = get())
            total += manager->number_resource();
    return total;
}

} // namespace kive

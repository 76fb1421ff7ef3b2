// KiveResourceLoad: the single entry point through which the game loads
// definition scripts. The script's extension, compared exactly, chooses the
// managers that read it; bulk operations run over every manager.
#pragma once

#include <string>
#include <vector>

#include "KiveResource.h"
#include "KiveSingleton.h"

namespace kive {

/// The one entry point for loading definition scripts: the file's extension picks the managers that
/// read it, and bulk loading runs over every manager.
class Resource_Load : public Singleton<Resource_Load> {
public:
    Resource_Load();
    ~Resource_Load();

    // ".sprite" goes to the sprite manager and then the animation manager
    // (same file, same vector); ".font", ".sound" and ".music" to their
    // managers. Any other extension, or none, loads nothing.
    void load_script(const std::string& file_name, std::vector<Resource*>* created);
    // Reads a pack list and loads every line as a script. False when the
    // list cannot be opened (nothing is loaded then).
    bool load_pack_list(const std::string& list_path, std::vector<Resource*>* created);

    // Over the sprite, animation, font, sound and music managers, in order.
    void load_all_resource();
    void unload_all_resource();
    void destroy_all_resource();
    // Device work for the sprite definitions; drawing thread only.
    void check_all_loaded();
    unsigned number_resource() const;
    bool is_all_loaded_resource() const { return false; }
};
KIVE_ENGINE_SINGLETON(Resource_Load)

} // namespace kive

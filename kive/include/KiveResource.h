// KiveResource: the base of every named, loadable piece of game data and of
// the managers that create them by name, keep them in a registry and load,
// unload and destroy them in bulk. Loading is split in two: load() reads what
// a resource needs (safe on a loading thread), check_loaded() finishes the
// work that needs the render device (drawing thread only).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "KiveXml.h"

namespace kive {

/// The base of every named piece of game data (sprite definitions, animations, fonts, sounds,
/// music): loaded in two steps, file bytes first and device work later.
class Resource {
public:
    enum Loading_State {
        state_created = 0,
        state_unloaded = 1,
        state_loading = 2,
        state_loaded = 3,
        state_unprepared = 5,
        state_preparing = 6,
        state_prepared = 7
    };

    Resource(const std::string& name, const std::string& type);
    Resource(const Resource&) = default;
    Resource& operator=(const Resource&) = default;
    virtual ~Resource();

    virtual void prepare() = 0;
    virtual void unprepare() = 0;
    virtual void load() = 0;
    virtual void unload() = 0;
    // Device work left over from load(); nothing for most kinds.
    virtual void check_loaded();

    const std::string& get_name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    const std::string& get_resource_type() const { return type_; }
    unsigned get_size() const { return size_; }
    Loading_State get_load_state() const { return state_; }

    bool is_preparing() const { return state_ == state_preparing; }
    bool is_prepared() const { return state_ == state_prepared; }
    bool is_loading() const { return state_ == state_loading; }
    bool is_loaded() const { return state_ == state_loaded; }

protected:
    std::string name_;
    unsigned size_;
    Loading_State state_;
    std::string type_;
};

/// The base of the registries that create resources of one kind by name and load, unload and
/// destroy them in bulk.
// Owns the resources registered with it, ordered by fast_less_compare. The
// registry is locked, so a loading thread may register definitions while the
// drawing thread looks names up; bulk operations work on a snapshot taken
// under the lock, so they never hold it while a resource loads.
class Resource_Manager {
public:
    Resource_Manager(const std::string& type, const std::string& pattern);
    virtual ~Resource_Manager();

    Resource_Manager(const Resource_Manager&) = delete;
    Resource_Manager& operator=(const Resource_Manager&) = delete;

    // Reads a definition script; the new resources are appended to created
    // when it is given. Failures arrive as exceptions.
    virtual bool load_script(const std::string& file_name, std::vector<Resource*>* created) = 0;
    // The kind argument is kind-specific (a font's type; ignored otherwise).
    virtual Resource* create_resource(const std::string& name, int kind) = 0;

    Resource* get_resource(const std::string& name) const;
    unsigned number_resource() const;
    void load_resource(const std::string& name);
    void unload_resource(const std::string& name);
    void destroy_resource(const std::string& name);

    void load_all_resource();
    void unload_all_resource();
    void check_all_loaded();
    void destroy_all_resource();
    // True when at least one registered resource is loaded.
    bool is_all_loaded_resource() const;

    const std::string& get_type() const { return type_; }
    const std::string& get_pattern() const { return pattern_; }

protected:
    // Registers a resource under its name and takes ownership; false (and
    // no ownership) when the name is taken.
    bool register_resource(Resource* resource);
    // The registered resources in registry order.
    std::vector<Resource*> snapshot() const;

private:
    using Resource_Map = std::map<std::string, Resource*, kive_utility::fast_less_compare>;

    std::string type_;
    std::string pattern_;
    mutable std::mutex lock_;
    Resource_Map resources_;
};

} // namespace kive

// KiveResource: the base of every named, loadable piece of game data and of the
// managers that create them by name, keep them in a registry and load, unload
// and destroy them in bulk.
#include "KiveResource.h"

#include <utility>

namespace kive {

// A manager maps names to the resources it owns, and one mutex guards that map. The lock covers
// only the map itself: load, unload and check_loaded are called, and resources deleted, after it
// is released. The bulk operations therefore work on a copied list or on a map swapped out of the
// manager.
Resource::Resource(const std::string& name, const std::string& type)
    : name_(name), size_(0), state_(state_created), type_(type)
{
}

Resource::~Resource() = default;

// The base has nothing to check.
void Resource::check_loaded()
{
}

Resource_Manager::Resource_Manager(const std::string& type, const std::string& pattern)
    : type_(type), pattern_(pattern)
{
}

// Resources are deleted only by destroy_resource and destroy_all_resource.
Resource_Manager::~Resource_Manager() = default;

// The manager keeps ownership; the pointer is good only until the resource is destroyed.
Resource* Resource_Manager::get_resource(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const Resource_Map::const_iterator it = resources_.find(name);
    return it == resources_.end() ? nullptr : it->second;
}

unsigned Resource_Manager::number_resource() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<unsigned>(resources_.size());
}

void Resource_Manager::load_resource(const std::string& name)
{
    if (Resource* resource = get_resource(name))
        resource->load();
}

void Resource_Manager::unload_resource(const std::string& name)
{
    if (Resource* resource = get_resource(name))
        resource->unload();
}

// Erasing under the lock first means no later lookup can return the resource while it is unloaded
// and deleted. An unknown name does nothing.
void Resource_Manager::destroy_resource(const std::string& name)
{
    Resource* resource = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const Resource_Map::iterator it = resources_.find(name);
        if (it == resources_.end())
            return;
        resource = it->second;
        resources_.erase(it);
    }
    resource->unload();
    delete resource;
}

// Copies the pointers so that the callers can loop without the lock. A load that looks up another
// resource here would otherwise lock the same std::mutex twice. The resources must not be
// destroyed while such a loop runs.
std::vector<Resource*> Resource_Manager::snapshot() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Resource*> all;
    all.reserve(resources_.size());
    for (const auto& entry : resources_)
        all.push_back(entry.second);
    return all;
}

void Resource_Manager::load_all_resource()
{
    for (Resource* resource : snapshot())
        resource->load();
}

void Resource_Manager::unload_all_resource()
{
    for (Resource* resource : snapshot())
        resource->unload();
}

void Resource_Manager::check_all_loaded()
{
    for (Resource* resource : snapshot())
        resource->check_loaded();
}

void Resource_Manager::destroy_all_resource()
{
    Resource_Map all;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The registry is empty from here on, so an unload that looks up a name finds nothing.
        all.swap(resources_);
    }
    for (auto& entry : all) {
        entry.second->unload();
        delete entry.second;
        entry.second = nullptr;
    }
}

bool Resource_Manager::is_all_loaded_resource() const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : resources_)
        if (entry.second->is_loaded())
            return true;
    return false;
}

// The first resource under a name wins. A duplicate returns false and is not stored, so it stays
// with the caller. The resource must not be null.
bool Resource_Manager::register_resource(Resource* resource)
{
    std::lock_guard<std::mutex> guard(lock_);
    return resources_.emplace(resource->get_name(), resource).second;
}

} // namespace kive

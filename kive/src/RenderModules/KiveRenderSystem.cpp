// KiveRenderSystem: what every render system shares: the geometry, the
// filter setting and the registry of textures by name.
#include "KiveRenderSystem.h"

#include <cstring>

#include "KiveError.h"
#include "KiveRenderTexture.h"

namespace kive {

// Holds the geometry size, the drawing settings and a mutex-guarded map from names to raw texture
// pointers. Loading and creating build the texture through virtual factories outside the lock,
// then register it and hand it out. The map does not own what it lists in the sense of a smart
// pointer: the destructor here deletes nothing, so a derived system calls remove_all_textures
// while its device still exists.
Render_System::Render_System() = default;
Render_System::~Render_System() = default;

int Render_System::get_geometry_width() const { return geometry_width_; }
void Render_System::set_geometry_width(int width) { geometry_width_ = width; }
int Render_System::get_geometry_height() const { return geometry_height_; }
void Render_System::set_geometry_height(int height) { geometry_height_ = height; }

Rect Render_System::get_geometry_rect() const
{
    return Rect(0.0f, 0.0f, static_cast<float>(geometry_width_),
                static_cast<float>(geometry_height_));
}

bool Render_System::texture_filter() const { return texture_filter_; }
void Render_System::set_keep_frame(bool keep) { keep_frame_ = keep; }
void Render_System::begin_busy_layer() {}
void Render_System::set_texture_filter(bool filter) { texture_filter_ = filter; }

// Shorter names sort first and bytes are compared only at equal length, so "zz" comes before
// "aaa". Walking the map is therefore not alphabetical.
bool Render_System::Name_Less::operator()(const std::string& a, const std::string& b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

// The loading thread reads textures while the drawing thread may create or
// look up others, so the registry is locked; no lock is held while a file is
// read or a texture deleted.
Render_Texture* Render_System::load_texture(const std::string& file)
{
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        auto found = textures_.find(file);
        if (found != textures_.end())
            return found->second;
    }
    // Reading may throw: nothing is registered then.
    std::unique_ptr<Render_Texture> texture = new_file_texture(file);
    Render_Texture* existing = nullptr;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        auto found = textures_.find(file);
        // The lock was dropped during the read, so the name must be looked up again; overwriting
        // an entry would lose the texture other callers already hold.
        if (found == textures_.end()) {
            textures_[file] = texture.get();
            return texture.release();
        }
        existing = found->second;
    }
    // Another thread read it meanwhile; ours goes.
    drop_unregistered_texture(std::move(texture));
    return existing;
}

Render_Texture* Render_System::create_texture(const std::string& name, int width, int height)
{
    // Built before the name is checked. If the name is taken, the throw below destroys this
    // texture after the lock's scope has ended, which matters because unregister_texture takes the
    // same non-recursive mutex.
    std::unique_ptr<Render_Texture> texture = new_blank_texture(name, width, height);
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        if (!textures_.count(name)) {
            textures_[name] = texture.get();
            return texture.release();
        }
    }
    KIVE_THROW(render_error, name + ": texture is create. ");
}

Render_Texture* Render_System::get_texture(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        auto found = textures_.find(name);
        if (found != textures_.end())
            return found->second;
    }
    KIVE_THROW(render_error, name + ": texture is not find. ");
}

// Only the entry goes; the texture itself lives on and its holder must delete it. False means the
// name was unknown.
bool Render_System::remove_texture(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registry_mutex_);
    return textures_.erase(name) != 0;
}

void Render_System::remove_all_textures()
{
    std::map<std::string, Render_Texture*, Name_Less> textures;
    {
        std::lock_guard<std::mutex> lock(registry_mutex_);
        // The map is emptied under the lock and the textures are deleted outside it, since a
        // texture's end can lead back to unregister_texture, which would deadlock on the held
        // mutex.
        textures.swap(textures_);
    }
    for (auto& entry : textures)
        delete entry.second;
}

void Render_System::drop_unregistered_texture(std::unique_ptr<Render_Texture> texture)
{
    texture.reset();
}

// Searches by address, since the entry may already be gone or the name reused for another texture.
// Finding nothing is normal.
void Render_System::unregister_texture(const Render_Texture* texture)
{
    std::lock_guard<std::mutex> lock(registry_mutex_);
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second == texture)
            it = textures_.erase(it);
        else
            ++it;
    }
}

Render_Texture::~Render_Texture() = default;

const Texel_Cover* Render_Texture::cover(int, int, int, int) { return nullptr; }

} // namespace kive

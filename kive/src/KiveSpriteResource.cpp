// KiveSpriteResource: sprite definitions (an image file and the area of it to
// show), their manager, and the reader of the "Sprite" elements of .sprite
// scripts.
#include "KiveSpriteResource.h"

#include "KiveRenderTexture.h"
#include "KiveRootAccess.h"

namespace kive {

Sprite_Resource::Sprite_Resource(const std::string& name)
    : Resource(name, "sprite"), rotation_(0.0f), hot_(0.0f, 0.0f), flip_(0.0f, 0.0f),
      src_rect_(), blend_(static_cast<Render_Blend>(0)), texture_pos_(0.0f, 0.0f),
      texture_size_(1.0f, 1.0f), texture_(nullptr)
{
}

Sprite_Resource::~Sprite_Resource() = default;

void Sprite_Resource::prepare()
{
    if (state_ != state_prepared)
        state_ = state_prepared;
}

void Sprite_Resource::unprepare()
{
    state_ = state_unprepared;
}

void Sprite_Resource::load()
{
    if (state_ == state_loaded)
        return;
    texture_ = kive_utility::root_render_system().load_texture(texture_filename_);
    state_ = state_loaded;
}

void Sprite_Resource::unload()
{
    state_ = state_unloaded;
}

void Sprite_Resource::check_loaded()
{
    if (texture_)
        texture_->ckeck_loaded();
}

} // namespace kive

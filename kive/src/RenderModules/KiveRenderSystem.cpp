// KiveRenderSystem: the engine's drawing interface.
#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"

namespace kive {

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
void Render_System::set_texture_filter(bool filter) { texture_filter_ = filter; }

Render_Texture::~Render_Texture() = default;

const Texel_Cover* Render_Texture::cover(int, int, int, int) { return nullptr; }

} // namespace kive

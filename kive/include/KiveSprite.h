// KiveSprite: the node that shows a rectangle of a texture. Every frame it
// turns its node state (absolute position, size, hot spot, scale, rotation,
// corner colours, blend mode, depth, optional source rectangle) into one
// quad for the render system. It draws its children first, then itself.
// Where the texture knows which of the quad's texels can show, a quad drawn
// one texel to a pixel is cut to them (transparent margins and middles cost
// no pixels), and any quad is marked opaque when nothing under it shows
// through.
#pragma once

#include <string>

#include "KiveNode.h"
#include "KiveRenderSystem.h"
#include "KiveTypes.h"

namespace kive {

class Render_Texture;
class Sprite_Resource;
struct Texel_Piece;

/// The node that shows a rectangle of a texture, from a sprite definition by name or from a texture
/// directly; actions move, fade, turn and animate it.
class Sprite : public Node {
public:
    Sprite();
    explicit Sprite(const std::string& resource_name);
    explicit Sprite(Sprite_Resource* resource);
    explicit Sprite(Render_Texture* texture);
    Sprite(Render_Texture* texture, const Point& pos, const Size& size);
    ~Sprite() override;

    void update(float time, float delta) override;
    void draw() override;

    // The whole texture at its allocated size.
    void set_texture(Render_Texture* texture);
    // A rectangle of the texture, in texture pixels (y down).
    void set_texture(Render_Texture* texture, const Point& pos, const Size& size);
    // Looks the name up among the sprite resources; an empty name does
    // nothing; throws scene_error name + " sprite resource not find".
    void set_resource(const std::string& name);
    // Takes the resource's texture and rectangle only.
    void set_resource(Sprite_Resource* resource);

    Render_Texture* get_texture() const { return texture_; }
    const Point& get_texture_pos() const { return texture_pos_; }
    const Size& get_texture_size() const { return texture_size_; }
    // The quad as last built by draw().
    const Render_Quad& get_quad() const { return quad_; }

protected:
    // Fills the quad from the node state; false without a texture.
    bool build_quad();
    void draw_piece(Render_System& system, const Texel_Piece& piece, float rx, float ry);

    Render_Quad quad_;
    Point texture_pos_;
    Size texture_size_;
    Render_Texture* texture_ = nullptr;
};

} // namespace kive

// KiveSprite: the node that shows a rectangle of a texture.
#include "KiveSprite.h"

#include <cmath>

#include "KiveError.h"
#include "KiveRenderTexture.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"

namespace kive {

namespace {

// The image's top row shows at the top of the screen.
void set_texture_coordinates(Render_Quad& q, float u_left, float u_right, float v_top,
                             float v_bottom)
{
    q.v[0].u = u_left;
    q.v[0].v = v_bottom;
    q.v[1].u = u_right;
    q.v[1].v = v_bottom;
    q.v[2].u = u_right;
    q.v[2].v = v_top;
    q.v[3].u = u_left;
    q.v[3].v = v_top;
}

} // namespace

Sprite::Sprite() { hot_ = Point(0.5f, 0.5f); }

Sprite::Sprite(const std::string& resource_name)
{
    hot_ = Point(0.5f, 0.5f);
    set_resource(resource_name);
}

Sprite::Sprite(Sprite_Resource* resource)
{
    hot_ = Point(0.5f, 0.5f);
    set_resource(resource);
}

Sprite::Sprite(Render_Texture* texture)
{
    hot_ = Point(0.5f, 0.5f);
    set_texture(texture);
}

Sprite::Sprite(Render_Texture* texture, const Point& pos, const Size& size)
{
    hot_ = Point(0.5f, 0.5f);
    set_texture(texture, pos, size);
}

Sprite::~Sprite() = default;

void Sprite::update(float time, float delta) { Node::update(time, delta); }

void Sprite::set_texture(Render_Texture* texture)
{
    const Size size = texture ? texture->get_size() : Size(0.0f, 0.0f);
    set_texture(texture, Point(0.0f, 0.0f), size);
}

void Sprite::set_texture(Render_Texture* texture, const Point& pos, const Size& size)
{
    texture_ = texture;
    texture_pos_ = pos;
    texture_size_ = size;
    size_ = size;
    src_rect_ = Rect(0.0f, 0.0f, size.width, size.height);
}

void Sprite::set_resource(const std::string& name)
{
    if (name.empty())
        return;
    Sprite_Resource_Manager* manager = Sprite_Resource_Manager::singleton();
    Sprite_Resource* resource =
        manager ? dynamic_cast<Sprite_Resource*>(manager->get_resource(name)) : nullptr;
    if (!resource)
        KIVE_THROW(scene_error, name + " sprite resource not find");
    set_resource(resource);
}

void Sprite::set_resource(Sprite_Resource* resource)
{
    if (!resource) {
        set_texture(nullptr, Point(0.0f, 0.0f), Size(0.0f, 0.0f));
        return;
    }
    set_texture(resource->get_texture(), resource->get_texture_pos(),
                resource->get_texture_size());
}

bool Sprite::build_quad()
{
    if (!texture_)
        return false;
    Point a;
    get_absolute_position(a);
    const float w = size_.width;
    const float h = size_.height;
    const float left = -w * hot_.x * scale_.width;
    const float right = (w - w * hot_.x) * scale_.width;
    const float bottom = -h * hot_.y * scale_.height;
    const float top = (h - h * hot_.y) * scale_.height;

    // Vertex order: bottom-left, bottom-right, top-right, top-left.
    const float cx[4] = {left, right, right, left};
    const float cy[4] = {bottom, bottom, top, top};
    if (rotation_ == 0.0f) {
        for (int i = 0; i < 4; ++i) {
            quad_.v[i].x = a.x + cx[i];
            quad_.v[i].y = a.y + cy[i];
        }
    } else {
        // Counter-clockwise about the hot spot.
        const float c = std::cos(rotation_);
        const float s = std::sin(rotation_);
        for (int i = 0; i < 4; ++i) {
            quad_.v[i].x = a.x + (cx[i] * c - cy[i] * s);
            quad_.v[i].y = a.y + (cx[i] * s + cy[i] * c);
        }
    }

    const Size& ts = texture_->get_size();
    float u_left = 0.0f;
    float u_right = 0.0f;
    float v_top = 0.0f;
    float v_bottom = 0.0f;
    // A texture not yet decoded has no size; its quad samples nothing sensible
    // but must not divide by zero.
    if (ts.width > 0.0f && ts.height > 0.0f) {
        if (enable_src_rect_) {
            u_left = (texture_pos_.x + src_rect_.left) / ts.width;
            v_top = (texture_pos_.y + src_rect_.top) / ts.height;
            u_right = (texture_pos_.x + src_rect_.left + src_rect_.get_width()) / ts.width;
            v_bottom = (texture_pos_.y + src_rect_.top + src_rect_.get_height()) / ts.height;
        } else {
            u_left = texture_pos_.x / ts.width;
            v_top = texture_pos_.y / ts.height;
            u_right = (texture_pos_.x + texture_size_.width) / ts.width;
            v_bottom = (texture_pos_.y + texture_size_.height) / ts.height;
        }
    }
    set_texture_coordinates(quad_, u_left, u_right, v_top, v_bottom);

    quad_.blend = blend_;
    quad_.texture = texture_;
    const float z = static_cast<float>(zpos_);
    for (int i = 0; i < 4; ++i)
        quad_.v[i].z = z;
    quad_.v[0].color = color_rect_.bottom_left.toint();
    quad_.v[1].color = color_rect_.bottom_right.toint();
    quad_.v[2].color = color_rect_.top_right.toint();
    quad_.v[3].color = color_rect_.top_left.toint();
    return true;
}

namespace {

bool whole(float value) { return value == std::floor(value) && std::fabs(value) < 1e7f; }

} // namespace

void Sprite::draw()
{
    if (!visible_)
        return;
    Node::draw();
    if (!texture_)
        return;
    texture_->ckeck_loaded();
    if (!build_quad())
        return;
    Root* root = Root::singleton();
    if (!root || !root->render_system())
        return;
    Render_System* system = root->render_system();

    // The texels the quad samples, when they are whole texels.
    const float rx = enable_src_rect_ ? texture_pos_.x + src_rect_.left : texture_pos_.x;
    const float ry = enable_src_rect_ ? texture_pos_.y + src_rect_.top : texture_pos_.y;
    const float rw = enable_src_rect_ ? src_rect_.get_width() : texture_size_.width;
    const float rh = enable_src_rect_ ? src_rect_.get_height() : texture_size_.height;
    const Texel_Cover* cover =
        whole(rx) && whole(ry) && whole(rw) && whole(rh) && rw > 0.0f && rh > 0.0f
            ? texture_->cover(static_cast<int>(rx), static_cast<int>(ry), static_cast<int>(rw),
                              static_cast<int>(rh))
            : nullptr;
    if (!cover) {
        system->render_quad(quad_);
        return;
    }
    if (cover->pieces.empty())
        return; // nothing of it can show
    const bool one_colour = quad_.v[0].color == quad_.v[1].color &&
                            quad_.v[0].color == quad_.v[2].color &&
                            quad_.v[0].color == quad_.v[3].color;
    const Texel_Piece& first = cover->pieces.front();
    const bool all = cover->pieces.size() == 1 && first.left == static_cast<int>(rx) &&
                     first.top == static_cast<int>(ry) && first.width == static_cast<int>(rw) &&
                     first.height == static_cast<int>(rh);
    // Corner colours are interpolated over the two triangles of the whole
    // quad; only a quad of one colour can be cut and look the same. And
    // only one drawn texel to a pixel at a whole position: there every pixel
    // samples a texel centre, so the rounding of the cut quads' coordinates
    // cannot pick another texel (scaled or turned it could, at ties).
    const bool texel_exact = rotation_ == 0.0f && whole(quad_.v[0].x) && whole(quad_.v[0].y) &&
                             quad_.v[2].x - quad_.v[0].x == rw && quad_.v[2].y - quad_.v[0].y == rh;
    if (all || !one_colour || !texel_exact) {
        quad_.opaque = cover->opaque;
        quad_.texel_exact = texel_exact;
        quad_.opaque_inside = cover->opaque_inside;
        quad_.opaque_or_clear = cover->opaque_or_clear;
        system->render_quad(quad_);
        quad_.opaque = quad_.texel_exact = quad_.opaque_inside = quad_.opaque_or_clear = false;
        return;
    }
    for (const Texel_Piece& piece : cover->pieces)
        draw_piece(*system, piece, rx, ry);
}

// One piece of the quad, drawn one texel to a unit: its corners and texture
// coordinates as the whole quad has them at those texels.
void Sprite::draw_piece(Render_System& system, const Texel_Piece& piece, float rx, float ry)
{
    Render_Quad q = quad_;
    q.opaque = piece.opaque;
    q.texel_exact = true;
    q.opaque_inside = piece.opaque_inside;
    q.opaque_or_clear = piece.opaque_or_clear;
    const float x0 = quad_.v[0].x + (static_cast<float>(piece.left) - rx);
    const float x1 = x0 + static_cast<float>(piece.width);
    const float y_top = quad_.v[2].y - (static_cast<float>(piece.top) - ry);
    const float y_bottom = y_top - static_cast<float>(piece.height);
    const float cx[4] = {x0, x1, x1, x0};
    const float cy[4] = {y_bottom, y_bottom, y_top, y_top};
    for (int i = 0; i < 4; ++i) {
        q.v[i].x = cx[i];
        q.v[i].y = cy[i];
    }
    const Size& ts = texture_->get_size();
    const float u0 = static_cast<float>(piece.left) / ts.width;
    const float u1 = static_cast<float>(piece.left + piece.width) / ts.width;
    const float v0 = static_cast<float>(piece.top) / ts.height;
    const float v1 = static_cast<float>(piece.top + piece.height) / ts.height;
    set_texture_coordinates(q, u0, u1, v0, v1);
    system.render_quad(q);
}

} // namespace kive

// KiveMouseCursor: the software mouse cursor, a sprite drawn last in every
// frame at the mouse position and kept inside a constraint area.
#include "KiveMouseCursor.h"

#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveRoot.h"
#include "KiveSprite.h"

namespace kive {

Mouse_Cursor::Mouse_Cursor() : cursor_(new Sprite)
{
    // The image hangs down and to the right from the cursor point.
    cursor_->set_hot(Point(0.0f, 1.0f));
    constraint_area_ = geometry_rect();
    position_ = Point((constraint_area_.left + constraint_area_.right) / 2.0f,
                      (constraint_area_.top + constraint_area_.bottom) / 2.0f);
}

Mouse_Cursor::~Mouse_Cursor() { delete cursor_; }

Rect Mouse_Cursor::geometry_rect()
{
    Root* root = Root::singleton();
    if (root && root->render_system())
        return root->render_system()->get_geometry_rect();
    return Rect();
}

Point Mouse_Cursor::get_centrepoint() const { return centrepoint_; }
void Mouse_Cursor::set_centrepoint(const Point& centre) { centrepoint_ = centre; }

void Mouse_Cursor::set_cursor(const std::string& name)
{
    if (!name.empty())
        cursor_->set_resource(name);
}

void Mouse_Cursor::set_position(const Point& position)
{
    position_ = position;
    constrain_position();
}

void Mouse_Cursor::offset_position(const Point& delta)
{
    position_ = position_ + delta;
    constrain_position();
}

void Mouse_Cursor::set_constraint_area(const Rect* area)
{
    constraint_area_ = area ? *area : geometry_rect();
    constrain_position();
}

// The area's right and bottom edges lie outside it.
void Mouse_Cursor::constrain_position()
{
    const Rect& a = constraint_area_;
    if (position_.x >= a.right)
        position_.x = a.right - 1.0f;
    if (position_.y >= a.bottom)
        position_.y = a.bottom - 1.0f;
    if (position_.y < a.top)
        position_.y = a.top;
    if (position_.x < a.left)
        position_.x = a.left;
}

void Mouse_Cursor::draw()
{
    if (!visible_ || !cursor_->get_texture())
        return;
    cursor_->set_position(position_ - centrepoint_);
    cursor_->set_size(cursor_->get_texture_size());
    cursor_->draw();
}

} // namespace kive

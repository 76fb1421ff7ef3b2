// KiveMouseCursor: the software mouse cursor.
#pragma once

#include <string>

#include "KiveSingleton.h"
#include "KiveTypes.h"

namespace kive {

class Sprite;

/// The software mouse cursor: a sprite drawn last in every frame at the mouse position, kept inside
/// a constraint area.
class Mouse_Cursor : public Singleton<Mouse_Cursor> {
public:
    Mouse_Cursor();
    virtual ~Mouse_Cursor();

    // Offset of the image's anchor from the position.
    virtual Point get_centrepoint() const;
    virtual void set_centrepoint(const Point& centre);

    // The sprite takes the sprite resource of that name; an empty name does
    // nothing. Throws scene_error when there is no such resource.
    void set_cursor(const std::string& name);
    // Scene coordinates; both keep the cursor inside the constraint area.
    void set_position(const Point& position);
    void offset_position(const Point& delta);
    const Point& get_position() const { return position_; }
    // Null means the render system's geometry rectangle.
    void set_constraint_area(const Rect* area);
    const Rect& get_constraint_area() const { return constraint_area_; }

    void show() { visible_ = true; }
    void hide() { visible_ = false; }
    bool is_visible() const { return visible_; }
    Sprite* get_cursor() const { return cursor_; }

    // Draws the sprite at position - centrepoint when visible and textured.
    void draw();

    Mouse_Cursor(const Mouse_Cursor&) = delete;
    Mouse_Cursor& operator=(const Mouse_Cursor&) = delete;

private:
    void constrain_position();
    static Rect geometry_rect();

    Sprite* cursor_;
    bool visible_ = true;
    Point position_;
    Point centrepoint_;
    Rect constraint_area_;
};
KIVE_ENGINE_SINGLETON(Mouse_Cursor)

} // namespace kive

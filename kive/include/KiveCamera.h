// KiveCamera: a stored viewpoint; nothing in the engine applies it to the
// render system.
#pragma once

#include "KiveNode.h"

namespace kive {

/// A node that stores a viewpoint (eye, point looked at, up vector) for a game that wants to set
/// the render system's view from it.
class Camera : public Node {
public:
    Camera();
    ~Camera() override;

    void set_camera(float px, float py, float pz, float vx, float vy, float vz,
                    float ux, float uy, float uz);
    // Moves eye and view point together along the viewing direction.
    void move_camera(float speed);
    // Turns the viewing direction by angle radians about the unit axis
    // (x, y, z); the view point ends one unit in front of the eye.
    void rotate_camera(float angle, float x, float y, float z);

    const Vector3& get_eye() const { return eye_; }
    const Vector3& get_view() const { return view_; }
    const Vector3& get_up_vector() const { return up_vector_; }

private:
    Vector3 eye_;
    Vector3 view_;
    Vector3 up_vector_;
};

} // namespace kive

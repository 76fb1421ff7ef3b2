// KiveCamera: a node that stores a viewpoint (eye, point looked at, up vector).
#include "KiveCamera.h"

#include <cmath>

namespace kive {

Camera::Camera() = default;

Camera::~Camera() = default;

void Camera::set_camera(float px, float py, float pz, float vx, float vy, float vz,
                        float ux, float uy, float uz)
{
    eye_ = Vector3(px, py, pz);
    view_ = Vector3(vx, vy, vz);
    up_vector_ = Vector3(ux, uy, uz);
}

void Camera::move_camera(float speed)
{
    const Vector3 step = (view_ - eye_).normal() * speed;
    eye_ += step;
    view_ += step;
}

void Camera::rotate_camera(float angle, float x, float y, float z)
{
    const Vector3 d = (view_ - eye_).normal();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float k = 1.0f - c;
    // Rodrigues' rotation about the unit axis (x, y, z).
    Vector3 r;
    r.x = (c + k * x * x) * d.x + (k * x * y - z * s) * d.y + (k * x * z + y * s) * d.z;
    r.y = (k * x * y + z * s) * d.x + (c + k * y * y) * d.y + (k * y * z - x * s) * d.z;
    r.z = (k * x * z - y * s) * d.x + (k * y * z + x * s) * d.y + (c + k * z * z) * d.z;
    view_ = eye_ + r;
}

} // namespace kive

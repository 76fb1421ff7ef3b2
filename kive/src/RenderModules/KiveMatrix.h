// KiveMatrix: the 4x4 matrix maths the render system's fixed 2D view needs:
// identity, product, a look-at view and an off-centre orthographic
// projection. Matrices are 16 floats, column-major, as GL takes them.
#pragma once

#include <cstring>

#include "KiveTypes.h"

namespace kive {
namespace matrix {

inline void identity(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a * b; out may be a or b.
inline void multiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

// A right-handed look-at matrix: the camera looks along -z of its own frame.
inline void look_at(const Vector3& eye, const Vector3& at, const Vector3& up, float* m)
{
    const Vector3 z = (eye - at).normal();
    Vector3 x;
    x.cross_product(up, z);
    x = x.normal();
    Vector3 y;
    y.cross_product(z, x);
    identity(m);
    m[0] = x.x; m[4] = x.y; m[8] = x.z;  m[12] = -x.dot_product(eye);
    m[1] = y.x; m[5] = y.y; m[9] = y.z;  m[13] = -y.dot_product(eye);
    m[2] = z.x; m[6] = z.y; m[10] = z.z; m[14] = -z.dot_product(eye);
}

// A right-handed off-centre orthographic projection. Depth is mapped so that
// the near plane gives window depth 0 and the far plane 1.
inline void ortho_off_center(float l, float r, float b, float t, float zn, float zf, float* m)
{
    identity(m);
    m[0] = 2.0f / (r - l);
    m[5] = 2.0f / (t - b);
    m[10] = 2.0f / (zn - zf);
    m[12] = (l + r) / (l - r);
    m[13] = (t + b) / (b - t);
    m[14] = (zn + zf) / (zn - zf);
}

} // namespace matrix
} // namespace kive

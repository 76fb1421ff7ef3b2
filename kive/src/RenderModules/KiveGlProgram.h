// KiveGlProgram: the shader programs of the GL render system, one per colour
// operation of the blend modes (so the fragment stage has no branches). Each
// transforms scene positions by the view-projection matrix, combines texel
// and vertex colour by its operation, multiplies the alphas and discards
// fragments whose alpha rounds to zero (the alpha test: fully transparent
// texels write neither colour nor depth). Untextured quads sample a white
// texel, as a fixed-function stage does with no texture bound.
#pragma once

#include "KiveGl.h"

namespace kive {

class Gl_Program {
public:
    enum Color_Op { op_modulate = 0, op_add = 1, op_subtract = 2 };

    Gl_Program() = default;
    ~Gl_Program();

    // Builds the program on the current context; false on failure.
    bool build(Color_Op op);
    void release();
    // Drops the name without GL calls (its context is gone).
    void forget() { program_ = 0; }
    bool valid() const { return program_ != 0; }

    void use() const;
    // Column-major 4x4; the program must be in use.
    void set_matrix(const float* m) const;

    static GLint position_location() { return 0; }
    static GLint color_location() { return 1; }
    static GLint texcoord_location() { return 2; }

    Gl_Program(const Gl_Program&) = delete;
    Gl_Program& operator=(const Gl_Program&) = delete;

private:
    GLuint program_ = 0;
    GLint matrix_uniform_ = -1;
};

} // namespace kive

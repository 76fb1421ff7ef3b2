// KiveGlProgram: the one shader program of the GL render system. It
// transforms scene positions by the view-projection matrix, combines texture
// and vertex colour by the blend mode's colour operation, multiplies the
// alphas and discards fragments whose alpha rounds to zero (the alpha test:
// fully transparent texels write neither colour nor depth).
#pragma once

#include <epoxy/gl.h>

namespace kive {

class Gl_Program {
public:
    // Colour operations of the blend modes.
    enum Color_Op { op_modulate = 0, op_add = 1, op_subtract = 2 };

    Gl_Program() = default;
    ~Gl_Program();

    // Builds the program on the current context; false on failure.
    bool build();
    void release();
    // Drops the name without GL calls (its context is gone).
    void forget() { program_ = 0; }
    bool valid() const { return program_ != 0; }

    void use() const;
    // Column-major 4x4.
    void set_matrix(const float* m) const;
    void set_color_op(Color_Op op) const;
    void set_textured(bool textured) const;

    GLint position_location() const { return 0; }
    GLint color_location() const { return 1; }
    GLint texcoord_location() const { return 2; }

    Gl_Program(const Gl_Program&) = delete;
    Gl_Program& operator=(const Gl_Program&) = delete;

private:
    GLuint program_ = 0;
    GLint matrix_uniform_ = -1;
    GLint op_uniform_ = -1;
    GLint textured_uniform_ = -1;
};

} // namespace kive

// KiveGlProgram: the shader programs of the GL render system, one per colour
// operation of the blend modes (so the fragment stage has no branches). Each
// transforms scene positions by the view-projection matrix, combines texel
// and vertex colour by its operation and multiplies the alphas. The alpha
// test variant discards fragments whose alpha rounds to zero (fully
// transparent texels write neither colour nor depth); the other one is for
// batches drawn without depth, where such a fragment blends to the colour
// already there anyway. Untextured quads sample a white
// texel, as a fixed-function stage does with no texture bound. The texel
// operation is the modulation by white vertex colours, the commonest case,
// without the multiplication: the software rasteriser has faster ways for
// a shader that only samples.
#pragma once

#include "KiveGl.h"

namespace kive {

class Gl_Program {
public:
    enum Color_Op { op_modulate = 0, op_add = 1, op_subtract = 2, op_texel = 3 };
    static constexpr int op_count = 4;

    Gl_Program() = default;
    ~Gl_Program();

    // Builds the program on the current context; false on failure.
    bool build(Color_Op op, bool alpha_test);
    void release();
    // Drops the name without GL calls (its context is gone).
    void forget()
    {
        program_ = 0;
        matrix_known_ = false;
    }
    bool valid() const { return program_ != 0; }

    void use() const;
    // Column-major 4x4; the program must be in use.
    void set_matrix(const float* m);
    // The matrix last set is m (nothing to upload).
    bool has_matrix(const float* m) const;

    static GLint position_location() { return 0; }
    static GLint color_location() { return 1; }
    static GLint texcoord_location() { return 2; }

    Gl_Program(const Gl_Program&) = delete;
    Gl_Program& operator=(const Gl_Program&) = delete;

private:
    GLuint program_ = 0;
    GLint matrix_uniform_ = -1;
    float matrix_[16] = {};
    bool matrix_known_ = false;
};

} // namespace kive
